#pragma once

#include "core/Text.h"
#include "platform/Registry.h"

#include <QDialog>
#include <stdexcept>

// Raised by GetKeyValue for a value that holds no data at all.
class KeyValueError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The About box: the product's name, a credit line and a description, with
// buttons that start the system information viewer and open the maker's web page.
class frmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit frmAbout(QWidget* parent = nullptr);

    // Reads the value SubKeyRef of the key KeyName under KeyRoot into KeyVal and
    // returns true. A key or value that cannot be opened or read gives false and
    // an empty KeyVal; a value of a type other than a string or a number leaves
    // KeyVal as it was. Throws KeyValueError when the value holds no data.
    static bool GetKeyValue(Registry::Key KeyRoot, const Text& KeyName, const Text& SubKeyRef, Text& KeyVal);

private:
    void buildControls();

    void Command1_Click();
    void cmdSysInfo_Click();
    void StartSysInfo();
    bool startViewer();
};
