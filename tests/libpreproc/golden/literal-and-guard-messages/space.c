/* M and F touch a closing quote, where C++11 reads an identifier as a literal suffix, not as a
   macro. */
#define M "m"
#define F() "f"
"s"M "t" M u8"v"F()
