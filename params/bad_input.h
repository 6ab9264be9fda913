// The one form of every check of outside input: payload bytes, the payload
// header, the command line and the splash bitmap. Writing each check as
// `if (BAD_INPUT(condition))` keeps them recognisable and greppable, and
// tells the compiler the rejecting branch is the cold one.
// Never used for checks of our own invariants.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define BAD_INPUT(cond) (__builtin_expect(!!(cond), 0))
#else
#define BAD_INPUT(cond) (!!(cond))
#endif
