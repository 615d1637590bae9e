// The small progress window: caption, size, steps up to the maximum.
#include "ui/ProgForm.h"

#include "support/MessagePump.h"

#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// Counts ProcessMessages calls. Hook installs this object as the message pump for its lifetime, so
// the form's pumping reaches the counter.
struct TCountingPump final : support::IMessagePump {
    int Pumps = 0;
    void ProcessMessages() override { ++Pumps; }
    // Declared after Pumps, so the counter is initialised before the pump is installed and the
    // hook is removed before the counter goes.
    platform::TScopedHook<support::IMessagePump> Hook{support::MessagePumpHook(), this};
};

} // namespace

TEST(ProgForm, StartsWithItsCaptionAndSize)
{
    TProgForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Подготовка к запуску Zuv2"));
    // The form starts at 490 by 58, stays on top, and has a maximum of 100 with position 0.
    EXPECT_EQ(form.size(), QSize(490, 58));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.Max(), 100);
    EXPECT_EQ(form.Position(), 0);
    form.SetCaption(QStringLiteral("Обновление файлов программы"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Обновление файлов программы"));
}

TEST(ProgForm, SetStatusAdvancesPumpsAndStopsAtTheMaximum)
{
    TCountingPump pump;
    TProgForm form;
    form.Show();
    form.SetMax(3);
    // Five steps against a maximum of 3: the position goes 1, 2, 3, 3, 3, while the status text
    // keeps updating up to the fifth.
    for (int i = 1; i <= 5; ++i) {
        form.SetStatus(QStringLiteral("Копируется файл: %1.bpl").arg(i));
        EXPECT_EQ(form.Position(), std::min(i, 3));
    }
    EXPECT_EQ(form.StatusText(), QStringLiteral("Копируется файл: 5.bpl"));
    EXPECT_EQ(form.StatusLabel()->text(), QStringLiteral("Копируется файл: 5.bpl"));
    // Each SetStatus pumps messages at least once.
    EXPECT_GE(pump.Pumps, 5);
    // Escape does not close the progress window; only Close hides it.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    form.Close();
    EXPECT_FALSE(form.isVisible());
}

TEST(ProgForm, LongStatusWrapsInsteadOfBeingCut)
{
    TProgForm form;
    form.SetStatusText(QStringLiteral("Копируется файл: C:\\Program Files\\Tesmar\\Zuv2\\Клиент\\Формы\\Справочники\\"
                                      "Контрагенты\\ОченьДлинноеИмяФормыРедактированияКарточкиКонтрагента.dfm"));
    // A long status wraps: the width stays 490 and the height grows past 58.
    EXPECT_EQ(form.width(), 490);
    EXPECT_GT(form.height(), 58);
}

TEST(ProgForm, CentredWhenShownThenStaysWhereTheUserPutIt)
{
    TProgForm form;
    form.SetStatusText(QStringLiteral("Ожидание завершения клиента"));
    form.Show();
    const QRect screen = form.screen()->availableGeometry();
    // Show centres the window in its screen's available area.
    EXPECT_EQ(form.pos(), screen.center() - form.rect().center());

    const QPoint put = screen.topLeft() + QPoint(40, 30);
    form.move(put);
    form.SetStatus(QStringLiteral("Копируется файл: Forms\\Form1.dfm"));
    form.SetStatus(QStringLiteral("Копируется файл: C:\\Program Files\\Tesmar\\Zuv2\\Клиент\\Формы\\Справочники\\"
                                  "Контрагенты\\ОченьДлинноеИмяФормыРедактированияКарточкиКонтрагента.dfm"));
    EXPECT_GT(form.height(), 58);
    form.SetStatus(QStringLiteral("Копируется файл: Forms\\Form2.dfm"));
    // Later SetStatus calls, even the one that grows the height, keep the position the user chose.
    EXPECT_EQ(form.pos(), put);
    form.Close();
}
