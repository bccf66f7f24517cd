// The signals that end a program which cleans up after itself: an
// interrupt, a hang-up, a termination request and a broken pipe.
#pragma once

// Makes HANDLER the action of each of them, except those ignored when the
// program started, which stay ignored.
void install_fatal_signal_handler(void (*handler)(int));
