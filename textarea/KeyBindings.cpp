/*
 * Turns a key press into an editor command by searching one fixed table in order, and falls back
 * to typing where no entry matches and the key gives a printable character. Entries either name a
 * standard key sequence, which Qt resolves to the platform's own keys, or a key with required and
 * forbidden modifiers. The lookup keeps no state and runs nothing: the caller gets a command, or
 * none for a key that is not the editor's.
 */
#include "textarea/KeyBindings.h"

#include <QKeyEvent>
#include <array>

namespace {

using enum KeyAction;

// The key stays unknown and the modifiers empty, as matching never reads them for a standard key.
constexpr KeyBinding standard(QKeySequence::StandardKey key, KeyAction action, bool select = false)
{
    return {key, Qt::Key_unknown, {}, {}, {action, select}};
}

// The unknown standard key is what marks the entry for comparison by key and modifiers.
constexpr KeyBinding plain(Qt::Key key, Qt::KeyboardModifiers with, Qt::KeyboardModifiers without, KeyAction action)
{
    return {QKeySequence::UnknownKey, key, with, without, {action, false}};
}

// The first entry that matches wins.
constexpr std::array Table{
    plain(Qt::Key_Tab, Qt::ControlModifier, {}, NextField),
    standard(QKeySequence::SelectPreviousChar, Left, true),
    standard(QKeySequence::MoveToPreviousChar, Left),
    standard(QKeySequence::SelectNextChar, Right, true),
    standard(QKeySequence::MoveToNextChar, Right),
    standard(QKeySequence::SelectPreviousWord, WordLeft, true),
    standard(QKeySequence::MoveToPreviousWord, WordLeft),
    standard(QKeySequence::SelectNextWord, WordRight, true),
    standard(QKeySequence::MoveToNextWord, WordRight),
    standard(QKeySequence::SelectPreviousLine, Up, true),
    standard(QKeySequence::MoveToPreviousLine, Up),
    standard(QKeySequence::SelectNextLine, Down, true),
    standard(QKeySequence::MoveToNextLine, Down),
    standard(QKeySequence::SelectPreviousPage, PageUp, true),
    standard(QKeySequence::MoveToPreviousPage, PageUp),
    standard(QKeySequence::SelectNextPage, PageDown, true),
    standard(QKeySequence::MoveToNextPage, PageDown),
    standard(QKeySequence::SelectStartOfLine, LineStart, true),
    standard(QKeySequence::MoveToStartOfLine, LineStart),
    standard(QKeySequence::SelectEndOfLine, LineEnd, true),
    standard(QKeySequence::MoveToEndOfLine, LineEnd),
    standard(QKeySequence::SelectStartOfDocument, Start, true),
    standard(QKeySequence::MoveToStartOfDocument, Start),
    standard(QKeySequence::SelectEndOfDocument, End, true),
    standard(QKeySequence::MoveToEndOfDocument, End),
    standard(QKeySequence::Undo, Undo),
    standard(QKeySequence::Redo, Redo),
    standard(QKeySequence::Copy, Copy),
    standard(QKeySequence::Cut, Cut),
    standard(QKeySequence::Paste, Paste),
    standard(QKeySequence::SelectAll, SelectAll),
    standard(QKeySequence::DeleteStartOfWord, DeleteWordBack),
    standard(QKeySequence::DeleteEndOfWord, DeleteWordForward),
    standard(QKeySequence::Delete, DeleteForward),
    plain(Qt::Key_Backspace, {}, Qt::ControlModifier, DeleteBack),
    plain(Qt::Key_Return, {}, {}, NewLine),
    plain(Qt::Key_Enter, {}, {}, NewLine),
    plain(Qt::Key_Tab, {}, Qt::ControlModifier, Tab),
};

bool matches(const KeyBinding& binding, const QKeyEvent* event)
{
    if (binding.standard != QKeySequence::UnknownKey) {
        return event->matches(binding.standard);
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Modifiers in neither set are ignored, so Shift with Return still makes a new line. Such
    // loose entries come late in the table, after the standard sequences that may use the same key
    // with a modifier.
    return event->key() == binding.key && (modifiers & binding.with) == binding.with && !(modifiers & binding.without);
}

bool isPrintable(const QString& text)
{
    // Whole code points, so that a character outside the basic plane is judged as one and not as
    // two surrogates, which are not printable. Only the first counts, and a key without text, such
    // as a lone Shift, is not printable.
    const QList<uint> characters = text.toUcs4();
    return !characters.isEmpty() && QChar::isPrint(characters.first());
}

} // namespace

std::span<const KeyBinding> KeyBindings::table()
{
    // The span stays valid for the whole run, as the table is static.
    return Table;
}

std::optional<KeyCommand> KeyBindings::find(const QKeyEvent* event)
{
    for (const KeyBinding& binding : Table) {
        if (matches(binding, event)) {
            return binding.command;
        }
    }
    // Ctrl or Alt with a key is a command, never a character; both together are AltGr on some systems.
    const Qt::KeyboardModifiers commands = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    // Both modifiers or neither may type: AltGr with Q that arrives as Ctrl, Alt and "@" is typed,
    // while Alt with F is left to others even though its text is a printable "f".
    if (isPrintable(event->text()) && (!commands || commands == (Qt::ControlModifier | Qt::AltModifier))) {
        return KeyCommand{Type};
    }
    return std::nullopt;
}
