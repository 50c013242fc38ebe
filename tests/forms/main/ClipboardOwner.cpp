// Takes the X clipboard with a text and serves it as its one argument says:
// "text" gives "pasted"; "empty" gives an empty text; "stuck" stops this
// process at the first request for the text itself, as a program that hangs
// does, after it has answered which formats it holds. Prints "owner" once the
// clipboard is its own.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <csignal>
#include <cstdio>

namespace {

class OfferedText : public QMimeData
{
public:
    explicit OfferedText(QByteArray mode)
        : m_mode(std::move(mode))
    { }

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString&, QMetaType) const override
    {
        if (m_mode == "stuck") {
            std::raise(SIGSTOP);
        }
        return m_mode == "text" ? QByteArray("pasted") : QByteArray();
    }

private:
    QByteArray m_mode;
};

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        return 2;
    }
    QGuiApplication::clipboard()->setMimeData(new OfferedText(argv[1]));
    std::printf("owner\n");
    std::fflush(stdout);
    return application.exec();
}
