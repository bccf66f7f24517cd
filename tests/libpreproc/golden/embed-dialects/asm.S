.byte
#embed "b64.bin" limit(64)
