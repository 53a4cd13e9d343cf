#pragma once

#include <cstdint>

#include "platform/Event.h"

namespace platform {

// The four boxes the program asks its questions with.
enum class BoxStyle { OkCancelWarning, YesNoInfo, OkError, OkInfo };
// What the user answered; closing a box or Escape gives Cancel (OK/Cancel) or No (Yes/No).
enum class BoxAnswer { Ok, Cancel, Yes, No };

// The system's numbers for the answers, which the program hands on as the boxes' results.
constexpr int BoxAnswerCode(BoxAnswer answer) {
    switch (answer) {
    case BoxAnswer::Ok:
        return 1;
    case BoxAnswer::Cancel:
        return 2;
    case BoxAnswer::Yes:
        return 6;
    case BoxAnswer::No:
        return 7;
    }
    return 0;
}

} // namespace platform
