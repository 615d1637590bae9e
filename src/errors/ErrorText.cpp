/*
 * Picks an error's display text, testing ENError before its base Exception so Msg wins over
 * Message, then falling back to what().
 */
#include "errors/ErrorText.h"

#include "errors/ENError.h"

namespace errors {

QString ErrorText(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const ENError*>(&error))
        return own->Msg();
    if (const auto* general = dynamic_cast<const Exception*>(&error))
        return general->Message();
    return QString::fromUtf8(error.what());
}

} // namespace errors
