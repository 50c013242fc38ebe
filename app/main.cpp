#include "forms/main/Crypt.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scrivlock"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));

    Crypt window;
    window.show();
    return QApplication::exec();
}
