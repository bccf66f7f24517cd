/*
 * Compares __has_embed with its three results, 0 for not found, 1 for found and 2 for empty.
 * Limits and offsets can make a resource count as empty, and an unknown vendor parameter is
 * checked against 0. The closing lines try an operand that is not evaluated, an empty name and a
 * missing parenthesis.
 */
#if __has_embed("b3.bin") == __STDC_EMBED_FOUND__
found
#endif
#if __has_embed("empty.bin") == __STDC_EMBED_EMPTY__
empty
#endif
#if __has_embed("missing.bin") == __STDC_EMBED_NOT_FOUND__
missing
#endif
#if __has_embed("b3.bin" limit(0)) == 2 && __has_embed("b3.bin" zeb::offset(3)) == 2
limited
#endif
#if __has_embed("b3.bin" vendor::thing(1) prefix(x)) == 0
unknown_silent
#endif
#if __has_embed("b3.bin" __prefix__(( )) __zeb__::offset(1)) == 1
spelled
#endif
#if __has_embed("." zeb::base64("YQ==")) == 1 && __has_embed("." zeb::base64("")) == 2
base64
#endif
#if __has_embed(<b3.bin>) == 1
angled
#endif
#if 0 && __has_embed("missing.bin" limit(1))
#else
skipped
#endif
#if __has_embed("" limit(1))
#endif
#if __has_embed("b3.bin" limit(1)
#endif
#embed "missing.bin"
