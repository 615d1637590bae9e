// Dialog types and button sets of the message dialogs (TMsgDlg, TDlg).
//
// TMsgDlgType: warning, error, information, confirmation, custom (in this
// order; the server layer's type). TMsgDlgButtons: a 16-bit set, one bit per
// member (mbYes = bit 0 ... mbClose = bit 11), the same bits as the server
// layer's button sets. Plain values.
#pragma once

#include "server/MessageDialogs.h"

#include <cstdint>
#include <initializer_list>

namespace ui {

using TMsgDlgType = server::TMsgDlgType;

enum TMsgDlgBtn : int {
    mbYes = 0,
    mbNo = 1,
    mbOK = 2,
    mbCancel = 3,
    mbAbort = 4,
    mbRetry = 5,
    mbIgnore = 6,
    mbAll = 7,
    mbNoToAll = 8,
    mbYesToAll = 9,
    mbHelp = 10,
    mbClose = 11,
};
inline constexpr int MsgDlgBtnCount = 12;

class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> members)
    {
        for (TMsgDlgBtn m : members)
            FBits = uint16_t(FBits | (1u << m));
    }
    static constexpr TMsgDlgButtons FromBits(uint16_t bits)
    {
        TMsgDlgButtons b;
        b.FBits = bits;
        return b;
    }
    constexpr bool Has(TMsgDlgBtn m) const { return (FBits >> m) & 1u; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr uint16_t Bits() const { return FBits; }
    constexpr bool operator==(const TMsgDlgButtons&) const = default;

private:
    uint16_t FBits = 0;
};

} // namespace ui
