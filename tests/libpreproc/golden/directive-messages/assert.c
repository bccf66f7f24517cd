/*
 * #unassert without an answer drops every answer of machine, so the final #if is false.
 */
#assert
#assert 1
#assert machine
#assert machine(
#assert machine()
#assert machine(x86)
#assert machine(x86)
#unassert machine
#if #machine(x86)
asserted
#endif
