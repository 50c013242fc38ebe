#include "widgets/FileDialogParts.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

// The program reaches into Qt's own file dialog; this Qt must still have the parts it reaches for.
class TestFileDialogParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsEachPart();
};

void TestFileDialogParts::findsEachPart()
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QVERIFY(FileDialogParts::nameField(&dialog));
    QVERIFY(FileDialogParts::fileList(&dialog)->selectionModel());
    QVERIFY(FileDialogParts::buttons(&dialog)->button(QDialogButtonBox::Cancel));
    QVERIFY(FileDialogParts::folderModel(&dialog));
    QVERIFY(FileDialogParts::detailList(&dialog)->header());
}

QTEST_MAIN(TestFileDialogParts)
#include "TestFileDialogParts.moc"
