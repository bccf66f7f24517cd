#embed "." zeb::base64("YW" \
"Jj")
x
