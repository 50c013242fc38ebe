#pragma once

#include "platform/MemoryRegistry.h"
#include "platform/Services.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWindow>

// A registry in memory that also notes which keys were asked to open.
class FakeRegistry : public MemoryRegistry
{
public:
    QList<QByteArray> opened;

    Status
    RegOpenKeyExA(Key root, const QByteArray& subKey, std::uint32_t options, Access access, Key* result) override;
};

// Starts nothing: a start succeeds when the command line's program is one of
// the installed ones. Every command line asked for is noted.
class FakeProgramStarter : public ProgramStarter
{
public:
    QStringList installed;
    QList<QByteArray> commandLines;

    bool StartProgram(const QByteArray& commandLine) override;
};

// Notes what is handed to the desktop.
class FakeShell : public Shell
{
public:
    QStringList targets;
    QList<QPointer<QWindow>> owners;

    void OpenDocument(const QString& target, QWindow* owner) override;
};

// A fixed list of volumes: the root file system unless told otherwise.
class FakeVolumeSource : public VolumeSource
{
public:
    QList<Volume> list{{QStringLiteral("/"), QStringLiteral("System")}};

    QList<Volume> ListVolumes() const override { return list; }
};

// Installs the doubles for as long as it lives, and none afterwards.
class TestServices
{
public:
    TestServices();
    ~TestServices();
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    FakeRegistry registry;
    FakeProgramStarter programs;
    FakeShell shell;
    FakeVolumeSource volumes;
};
