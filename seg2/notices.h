#ifndef QUARRIX_SEG2_NOTICES_H
#define QUARRIX_SEG2_NOTICES_H

#include <ostream>

// Where the record model writes its warnings and notices (a keyword that is not standard, a
// keyword not found, the lines of the compatibility report): standard error, unless a
// Notice_Capture is active on the calling thread, which then receives them instead.
std::ostream& notices();

// Sends this thread's notices to `to` for the capture's lifetime (captures nest).
class Notice_Capture {
public:
    explicit Notice_Capture(std::ostream& to);
    ~Notice_Capture();
    Notice_Capture(const Notice_Capture&) = delete;
    Notice_Capture& operator=(const Notice_Capture&) = delete;

private:
    std::ostream* previous_;
};

#endif
