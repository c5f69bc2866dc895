/*
 * One pointer per thread picks the stream; nested captures restore it, so they must end innermost
 * first.
 */
#include "seg2/notices.h"

#include <iostream>

namespace {
thread_local std::ostream* notice_target = nullptr;
}

std::ostream& notices() { return notice_target ? *notice_target : std::cerr; }

Notice_Capture::Notice_Capture(std::ostream& to) : previous_(notice_target) { notice_target = &to; }

Notice_Capture::~Notice_Capture() { notice_target = previous_; }
