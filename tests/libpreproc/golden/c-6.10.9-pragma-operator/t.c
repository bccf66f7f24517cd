/* The second # escapes the quotes and backslash left by the first, so _Pragma gets one string. */
#define LISTING(x) PRAGMA(listing on #x)
#define PRAGMA(x) _Pragma(#x)
LISTING ( ..\listing.dir )
