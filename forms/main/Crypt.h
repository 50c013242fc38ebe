#pragma once

#include "cipher/Cipher.h"

#include <QMainWindow>

class KeyField;
class QLabel;
class TextArea;

// The main window: the key field, the text area, the length label and the
// File and Help menus. Closing it ends the program.
class Crypt : public QMainWindow
{
    Q_OBJECT

public:
    explicit Crypt(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    using Cipher = Text (*)(const Text&, const Key&, const EventPump&);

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

    void runCipher(Cipher cipher, const QString& noKeyMessage);

    KeyField* m_key;
    TextArea* m_text;
    QLabel* m_length;
};
