/* The plate and the cube of the engine's grid benchmarks (BM_PlateOrder:
 * N x N nodes on a five-point stencil; BM_Cube: N x N x N nodes on a
 * seven-point stencil; radiation at every node, the west edge or face at
 * 500 K and the others at 300 K), solved with KINSOL: Newton's method (a new
 * Jacobian every iteration, no line search) from a guess of the same
 * temperature at every node, with a sparse Jacobian from forward
 * differences whose columns are grouped by the stencil's pattern and KLU's
 * sparse direct solve; converged when every residual is below 1E-6 (the
 * right-hand sides are 0). The order in which the engine's text writes the
 * neighbours does not change these equations.
 * Prints one line: "kinsol plate N" or "kinsol cube N", the median solve
 * time in ms, Newton iterations, the temperature of the middle node and the
 * median processor time in ms.
 * Usage: grid_kinsol dimensions nodes-per-side [repeats [guess]] */
#include <kinsol/kinsol.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct {
    int dimensions;
    long n;   /* nodes per side */
    long m;   /* unknowns */
    double c; /* 2 eps sigma dx^2 / (k t) */
    double* work;
} Grid;

static double Rounded(double v) /* the 10 significant digits of the engine's equation text */
{
    char text[64];
    snprintf(text, sizeof text, "%.10g", v);
    return strtod(text, NULL);
}

/* Node (i, j, k), i west to east, is unknown (k n + j) n + i. */
static void Coordinates(const Grid* g, long q, long* i, long* j, long* k)
{
    *i = q % g->n;
    *j = (q / g->n) % g->n;
    *k = g->dimensions == 3 ? q / (g->n * g->n) : 0;
}

static double Neighbour(const Grid* g, const double* t, long i, long j, long k)
{
    if (i < 0)
        return 500;
    if (i >= g->n || j < 0 || j >= g->n || k < 0 || (g->dimensions == 3 ? k >= g->n : k > 0))
        return 300;
    return t[(k * g->n + j) * g->n + i];
}

static double NodeResidual(const Grid* g, const double* t, long q)
{
    long i, j, k;
    Coordinates(g, q, &i, &j, &k);
    const double tp = t[q];
    double s = Neighbour(g, t, i - 1, j, k) + Neighbour(g, t, i + 1, j, k) + Neighbour(g, t, i, j - 1, k) +
               Neighbour(g, t, i, j + 1, k);
    if (g->dimensions == 3)
        s += Neighbour(g, t, i, j, k - 1) + Neighbour(g, t, i, j, k + 1);
    return s - 2 * g->dimensions * tp - g->c * (tp * tp * tp * tp - 8.1e9);
}

static int Residual(N_Vector u, N_Vector r, void* data)
{
    const Grid* g = data;
    const double* t = N_VGetArrayPointer(u);
    double* out = N_VGetArrayPointer(r);
    for (long q = 0; q < g->m; ++q)
        out[q] = NodeResidual(g, t, q);
    return 0;
}

/* The group of a column: no two columns of a group meet in a row of the
 * stencil. */
static int Group(const Grid* g, long q)
{
    long i, j, k;
    Coordinates(g, q, &i, &j, &k);
    return g->dimensions == 3 ? (int)((i + 2 * j + 3 * k) % 7) : (int)((i + 2 * j) % 5);
}

/* Forward differences, the columns of each group moved together. */
static int Jacobian(N_Vector u, N_Vector fu, SUNMatrix J, void* data, N_Vector tmp1, N_Vector tmp2)
{
    (void)tmp2;
    Grid* g = data;
    const long n = g->n, m = g->m;
    double* t = N_VGetArrayPointer(tmp1);
    const double* f0 = N_VGetArrayPointer(fu);
    memcpy(t, N_VGetArrayPointer(u), sizeof(double) * (size_t)m);
    sunindextype* start = SUNSparseMatrix_IndexPointers(J);
    sunindextype* column = SUNSparseMatrix_IndexValues(J);
    double* value = SUNSparseMatrix_Data(J);
    /* The pattern, row by row with ascending columns. */
    long e = 0;
    for (long row = 0; row < m; ++row) {
        long i, j, k;
        Coordinates(g, row, &i, &j, &k);
        start[row] = e;
        if (g->dimensions == 3 && k > 0) column[e++] = row - n * n;
        if (j > 0) column[e++] = row - n;
        if (i > 0) column[e++] = row - 1;
        column[e++] = row;
        if (i + 1 < n) column[e++] = row + 1;
        if (j + 1 < n) column[e++] = row + n;
        if (g->dimensions == 3 && k + 1 < n) column[e++] = row + n * n;
    }
    start[m] = e;
    double* h = g->work;
    const int groups = g->dimensions == 3 ? 7 : 5;
    for (int group = 0; group < groups; ++group) {
        for (long q = 0; q < m; ++q)
            if (Group(g, q) == group) {
                h[q] = 1.4901161193847656e-08 * (fabs(t[q]) > 1 ? fabs(t[q]) : 1);
                t[q] += h[q];
            }
        for (long row = 0; row < m; ++row)
            for (long x = start[row]; x < start[row + 1]; ++x)
                if (Group(g, column[x]) == group)
                    value[x] = (NodeResidual(g, t, row) - f0[row]) / h[column[x]];
        for (long q = 0; q < m; ++q)
            if (Group(g, q) == group)
                t[q] -= h[q];
    }
    return 0;
}

static double Now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* Processor time: it grows far less with the machine's load than the wall time. */
static double CpuNow(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int Compare(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv)
{
    Grid g;
    g.dimensions = argc > 1 ? atoi(argv[1]) : 2;
    g.n = argc > 2 ? atol(argv[2]) : 100;
    const int repeats = argc > 3 ? atoi(argv[3]) : 5;
    const double guess = argc > 4 ? atof(argv[4]) : 1;
    if (g.dimensions != 2 && g.dimensions != 3)
        return 2;
    const double dx = 0.5 / (double)(g.n + 1);
    g.c = Rounded(2 * 0.9 * 5.67e-8 * dx * dx / (15 * 0.002));
    g.m = g.dimensions == 3 ? g.n * g.n * g.n : g.n * g.n;
    long middle = (g.n / 2) * g.n + g.n / 2;
    if (g.dimensions == 3)
        middle += (g.n / 2) * g.n * g.n;

    SUNContext ctx;
    if (SUNContext_Create(NULL, &ctx) != 0)
        return 1;
    double* times = malloc(sizeof(double) * (size_t)repeats);
    double* cpu = malloc(sizeof(double) * (size_t)repeats);
    long iterations = 0;
    double centre = 0;
    for (int k = 0; k < repeats; ++k) {
        const double start = Now();
        const double cpuStart = CpuNow();
        g.work = malloc(sizeof(double) * (size_t)g.m);
        N_Vector u = N_VNew_Serial(g.m, ctx);
        N_Vector scale = N_VNew_Serial(g.m, ctx);
        for (long i = 0; i < g.m; ++i) {
            NV_Ith_S(u, i) = guess;
            NV_Ith_S(scale, i) = 1;
        }
        void* mem = KINCreate(ctx);
        SUNMatrix J = SUNSparseMatrix(g.m, g.m, (2 * g.dimensions + 1) * g.m, CSR_MAT, ctx);
        SUNLinearSolver LS = SUNLinSol_KLU(u, J, ctx);
        if (!mem || !J || !LS || KINInit(mem, Residual, u) != KIN_SUCCESS || KINSetUserData(mem, &g) != KIN_SUCCESS ||
            KINSetLinearSolver(mem, LS, J) != KIN_SUCCESS || KINSetJacFn(mem, Jacobian) != KIN_SUCCESS ||
            KINSetMaxSetupCalls(mem, 1) != KIN_SUCCESS || KINSetFuncNormTol(mem, 1e-6) != KIN_SUCCESS ||
            KINSetScaledStepTol(mem, 1e-9) != KIN_SUCCESS || KINSetNumMaxIters(mem, 200) != KIN_SUCCESS)
            return 1;
        const int flag = KINSol(mem, u, KIN_NONE, scale, scale);
        if (flag < 0) {
            fprintf(stderr, "KINSol failed: %d\n", flag);
            return 1;
        }
        KINGetNumNonlinSolvIters(mem, &iterations);
        centre = NV_Ith_S(u, middle);
        KINFree(&mem);
        SUNLinSolFree(LS);
        SUNMatDestroy(J);
        N_VDestroy(u);
        N_VDestroy(scale);
        free(g.work);
        times[k] = Now() - start;
        cpu[k] = CpuNow() - cpuStart;
    }
    qsort(times, (size_t)repeats, sizeof(double), Compare);
    qsort(cpu, (size_t)repeats, sizeof(double), Compare);
    printf("kinsol %s %ld %.3f %ld %.10g %.3f\n", g.dimensions == 3 ? "cube" : "plate", g.n, times[repeats / 2], iterations,
           centre, cpu[repeats / 2]);
    free(times);
    free(cpu);
    SUNContext_Free(&ctx);
    return 0;
}
