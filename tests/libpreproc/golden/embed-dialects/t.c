#embed "b3.bin"
