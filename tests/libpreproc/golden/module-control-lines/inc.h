/* Gives t.c a module line that arrives through #include and not from the main file. */
module z;
