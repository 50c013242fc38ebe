#pragma once

#include "cipher/Cipher.h"
#include "filestore/FileStore.h"
#include "forms/batch/KeySource.h"

#include <QFileDialog>
#include <QMainWindow>
#include <QPointer>
#include <optional>

class KeyField;
class Multi;
class QLabel;
class TextArea;

// The main window: the key field, the text area, the length label and the
// File and Help menus. Closing it ends the program.
class Crypt : public QMainWindow, public KeySource
{
    Q_OBJECT

public:
    explicit Crypt(QWidget* parent = nullptr);

    // The key field's content, which the batch window reads for every file.
    Key currentKey() const override;

    // What Open Text and Open Key do with the path chosen in their dialog; a
    // file dropped onto the text area or the key field is opened the same way.
    void openTextFile(const QString& path);
    void openKeyFile(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    QAction* addCommand(QMenu* menu, const char* name, const QString& caption, void (Crypt::*command)());
    void addSeparator(QMenu* menu, const char* name);

    void sEncrypt_Click();
    void sDecrypt_Click();
    void sNew_Click();
    void sMultiFilez_Click();
    void sDesc_Click();
    void sMethod_Click();
    void sAbout_Click();
    void Text2_Change();
    void sOpenText_Click();
    void sSaveText_Click();
    void sOpenKey_Click();
    void sSaveKey_Click();

    void runCipher(TextCipher cipher, const QString& noKeyMessage);

    // What the window shows beside the text: the caption, and the key where a
    // command changes it too.
    struct Beside
    {
        QString caption;
        std::optional<Key> key;
    };
    Beside beside(bool withKey) const;
    void showBeside(const Beside& beside);
    // Undo of the text area's last step puts back what stood beside the text
    // before its command, and redo what stands there now.
    void accompanyLastStep(const Beside& before);

    void buildFileDialog();
    QString chooseFile(QFileDialog::AcceptMode mode, const QString& filter);
    bool saveFile(const TextPieces& content, const QString& filter, const QString& nothingToSave, NewFileAccess access);

    KeyField* m_key;
    TextArea* m_text;
    QLabel* m_length;
    QPointer<Multi> m_multi;
    QFileDialog* m_dialog = nullptr;
};
