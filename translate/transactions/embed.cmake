# Turns dict/transactions.tsv (IN) into a C++ source fragment (OUT): its
# comment lines, the licence notice among them, as C++ comments, and its rows
# as one raw string literal, kTransactionsTsv.
file(STRINGS ${IN} comments REGEX "^#")
file(STRINGS ${IN} rows REGEX "^[^#]")
list(TRANSFORM comments REPLACE "^#" "//")
list(JOIN comments "\n" comment_text)
list(JOIN rows "\n" row_text)
file(WRITE ${OUT} "// Generated at build time from dict/transactions.tsv by translate/transactions/embed.cmake.\n"
                  "${comment_text}\n"
                  "constexpr char kTransactionsTsv[] = R\"tsv(${row_text}\n)tsv\";\n")
