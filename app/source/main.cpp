#include <QApplication>
#include <QTimer>

// Mirovan's entry. The application class, its delegate and the meters are
// not in place yet: the program starts the event loop and quits cleanly.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirovan"));
    QApplication::setOrganizationName(QStringLiteral("Mirovan"));
    QTimer::singleShot(0, &application, &QApplication::quit);
    return QApplication::exec();
}
