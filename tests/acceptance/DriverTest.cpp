// The driver on the real program: a first start shows the welcome panel, and a real click on
// its close button closes it.
#include "Driver.h"

#include <gtest/gtest.h>

TEST(Driver, AFirstStartShowsTheWelcomePanelAndARealClickClosesIt)
{
    Driver driver;
    ASSERT_TRUE(driver.start());
    const std::optional<Shown> title = driver.widget(Find::named(QStringLiteral("WelcomeWidgetTitle")));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text, QStringLiteral("Welcome to Vistrel 5"));
    driver.keepGrab(QStringLiteral("welcome.png"));
    std::optional<Shown> close;
    for (const Shown& button :
         driver.widgets(Find{QStringLiteral("FlatButton"), QStringLiteral("QToolButton"), {}}))
        if (title->rect.top() <= button.rect.center().y() &&
            button.rect.center().y() <= title->rect.bottom() && button.rect.left() >= title->rect.right())
            close = button;
    ASSERT_TRUE(close) << "the close button beside the title";
    driver.screen().click(close->shown.center());
    EXPECT_TRUE(Driver::waitUntil(
        [&] { return driver.widgets(Find::named(QStringLiteral("WelcomeWidgetTitle"))).isEmpty(); }));
}
