#pragma once

#include <QKeySequence>
#include <QMenu>

// What the editors' context menu offers.
struct EditMenuState
{
    bool undo = false;
    bool redo = false;
    bool copy = false;
    bool remove = false;
    bool paste = false;
    bool selectAll = false;
};

// The editors' context menu, each entry with its key: Undo, Redo, Cut, Copy,
// Paste, Delete and Select All, as a line edit offers them.
template <typename Editor, typename Remove>
void ExecEditMenu(Editor* editor, const QPoint& globalPos, const EditMenuState& state, Remove remove)
{
    QMenu menu(editor);
    const auto add = [&](const QString& caption, QKeySequence::StandardKey key, bool enabled, auto slot) {
        QAction* action
            = menu.addAction(caption + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText), editor, slot);
        action->setEnabled(enabled);
    };
    add(Editor::tr("&Undo"), QKeySequence::Undo, state.undo, &Editor::undo);
    add(Editor::tr("&Redo"), QKeySequence::Redo, state.redo, &Editor::redo);
    menu.addSeparator();
    add(Editor::tr("Cu&t"), QKeySequence::Cut, state.copy, &Editor::cut);
    add(Editor::tr("&Copy"), QKeySequence::Copy, state.copy, &Editor::copy);
    add(Editor::tr("&Paste"), QKeySequence::Paste, state.paste, &Editor::paste);
    add(Editor::tr("Delete"), QKeySequence::Delete, state.remove, remove);
    menu.addSeparator();
    add(Editor::tr("Select All"), QKeySequence::SelectAll, state.selectAll, &Editor::selectAll);
    menu.exec(globalPos);
}
