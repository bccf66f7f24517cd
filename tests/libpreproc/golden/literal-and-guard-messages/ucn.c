/* Character names in \N{} are matched in capitals, so this lower-case spelling does not match. */
x \N{latin small letter a}
