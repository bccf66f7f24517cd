#define foo bar
export   module foo;
int x; // export module no;
export int y;
exporter module z;
