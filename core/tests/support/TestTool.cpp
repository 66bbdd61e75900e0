#include <QString>

namespace TestTool {

// The only file that knows where the checkout lies: a path compiled into
// every test file would make each clone miss the compiler cache.
QString scriptPath(const QString &name)
{
    return QStringLiteral(MIROVAN_TEST_SCRIPTS "/") + name;
}

} // namespace TestTool
