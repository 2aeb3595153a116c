/* A tiny library for the DynamicLibrary tests. */
int fixture_answer(void)
{
    return 42;
}
