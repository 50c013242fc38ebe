#pragma once

#include <QKeySequence>
#include <optional>
#include <span>

class QKeyEvent;

// What a key does in the text area and the key field.
enum class KeyAction {
    Left,
    Right,
    WordLeft,
    WordRight,
    Up,
    Down,
    PageUp,
    PageDown,
    LineStart,
    LineEnd,
    Start,
    End,
    Undo,
    Redo,
    Copy,
    Cut,
    Paste,
    SelectAll,
    DeleteWordBack,
    DeleteWordForward,
    DeleteForward,
    DeleteBack,
    NewLine,
    Tab,
    NextField,
    // The key's text is typed.
    Type,
};

struct KeyCommand
{
    KeyAction action;
    // A move that extends the selection.
    bool select = false;
};

// A key of the table: a standard key, or else a key pressed with all of one
// set of modifiers and none of another.
struct KeyBinding
{
    QKeySequence::StandardKey standard = QKeySequence::UnknownKey;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers with;
    Qt::KeyboardModifiers without;
    KeyCommand command;
};

// The one table of the keys the editors handle. The key press and the
// shortcut override both look keys up here, so that a key an editor handles is
// never taken by a window's shortcut first. The key field, one line, leaves the
// moves between lines, new lines and tabs to others.
namespace KeyBindings {

std::span<const KeyBinding> table();
// What the key does in an editor; none for a key it leaves to others.
std::optional<KeyCommand> find(const QKeyEvent* event);

} // namespace KeyBindings
