#pragma once

#include "cipher/Cipher.h"
#include "forms/batch/KeySource.h"

#include <QMainWindow>
#include <QPointer>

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

    void runCipher(TextCipher cipher, const QString& noKeyMessage);

    KeyField* m_key;
    TextArea* m_text;
    QLabel* m_length;
    QPointer<Multi> m_multi;
};
