#include "qt/widgets.h"

#include <gtest/gtest.h>
#include <QApplication>

namespace {

// The offscreen platform cannot raise windows and says so each time; nothing else is hidden.
QtMessageHandler defaultHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message == QStringLiteral("This plugin does not support raise()")) {
        return;
    }
    defaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    defaultHandler = qInstallMessageHandler(quietHandler);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display: CTest asks for the list without the suite's
    // environment (the platform).
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    QApplication application(argc, argv);
    qt::prepareApplication(application);
    return RUN_ALL_TESTS();
}
