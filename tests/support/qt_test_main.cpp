#include "platform/widgets.h"

#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    platform::prepareApplication(application);
    return RUN_ALL_TESTS();
}
