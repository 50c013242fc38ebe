#pragma once

#include <QByteArray>
#include <QList>

// Programs found by their file names' bytes, as the system keeps them: a
// folder whose name is not valid UTF-8 is searched like any other.

// The folders of PATH, in its order, as it gives them; empty entries are left out.
QList<QByteArray> SearchFolders();

// The path of the first regular file of that name in the folders that the user
// may run; empty when there is none.
QByteArray FindProgram(const QByteArray& name, const QList<QByteArray>& folders);
