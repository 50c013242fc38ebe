#pragma once

// What keeps the user's secrets and habits off the disk. Both are called from
// the first lines of main, before anything can crash or be remembered.

// No core file: a crash must not leave the key or the text on the disk. Also
// makes the process non-dumpable, so that other processes of the user cannot
// attach to it or read its memory.
void ForbidCoreDumps();

// Qt's own widgets, the file dialog among them, remember folders and history
// in a settings file shared by every Qt program of the user. The program
// keeps no settings: the user scope of every settings format points where no
// file can be made, so that nothing is read back and nothing is written.
void KeepNoSettings();
