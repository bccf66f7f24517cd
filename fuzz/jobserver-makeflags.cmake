wox_fuzz_target(jobserver-makeflags LIBS wox_options)
