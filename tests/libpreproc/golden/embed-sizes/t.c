#embed "b0.bin" prefix(p,) suffix(,s) if_empty(empty)
#embed "b1.bin" prefix(p,) suffix(,s) if_empty(empty)
#embed "b3.bin"
#embed "b63.bin"
#embed "b64.bin"
#embed <b65.bin>
#embed "b100.bin" prefix(first,) suffix(,last)
