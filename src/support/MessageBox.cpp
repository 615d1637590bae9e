/*
 * Provides the stderr fallback host, the button mapping it answers with, and the hook that starts
 * on that fallback. ShowMessageBox always goes through whichever host the hook currently holds and
 * adds the application title as caption.
 */
#include "support/MessageBox.h"

#include "support/ProcessSettings.h"

#include <cstdio>

namespace support {

namespace {

class StderrMessageBoxHost final : public IMessageBoxHost {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int flags) override
    {
        const QByteArray out = (caption + QStringLiteral(": ") + text + u'\n').toUtf8();
        std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
        std::fflush(stderr);
        return DefaultButton(flags);
    }
};

} // namespace

// Only the button-set bits decide: IconError | YesNo (0x14) masks to 0x04 and answers IdYes, while
// OkCancel and unknown sets answer IdOk.
int DefaultButton(int flags)
{
    switch (flags & mb::TypeMask) {
    case mb::AbortRetryIgnore:
        return mb::IdAbort;
    case mb::YesNoCancel:
    case mb::YesNo:
        return mb::IdYes;
    case mb::RetryCancel:
        return mb::IdRetry;
    default:
        return mb::IdOk;
    }
}

platform::THook<IMessageBoxHost>& MessageBoxHostHook()
{
    static StderrMessageBoxHost fallback;
    static platform::THook<IMessageBoxHost> hook(fallback);
    return hook;
}

int ShowMessageBox(const QString& text, int flags)
{
    return MessageBoxHost().ShowMessageBox(ApplicationTitle(), text, flags);
}

} // namespace support
