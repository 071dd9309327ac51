// What the rigs on a real X server share: getting past the start-up gate as the user does.
#pragma once

#include "support/test_support.h"
#include "ui/app/program.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

namespace testing_support {

// Unlocks a started program whose key file holds the password "pw": once the entry window
// is active, types the password there and clicks its button with the real mouse; the main
// window must then become active.  Call it through ASSERT_NO_FATAL_FAILURE.
inline void unlockWithRealClick(app::Program& program) {
    auto& pass = program.FormPass();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &pass; }, 5000));
    pass.EditPassIn->setText("pw");
    realClick(pass.ButtonInput, {10, 10});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activeWindow() == &program.Form1(); }, 5000));
}

}  // namespace testing_support
