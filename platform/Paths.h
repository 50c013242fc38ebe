#pragma once

#include <QString>

// The folder followed by exactly one '/', so that a name can be put after it;
// a root folder already ends in one.
QString FolderPrefix(const QString& folder);

// Whether the path is the folder itself or lies anywhere inside it.
bool IsInside(const QString& path, const QString& folder);
