/* The pin fin of the engine's benchmark, solved with KINSOL: Newton's method
 * (a new Jacobian every iteration, no line search) with a banded Jacobian
 * from KINSOL's own difference quotients and a banded direct solve.
 * Residuals are scaled by the right-hand side at the guess, as the engine
 * scales them by the right-hand side; converged below 1E-6.
 * Prints one line: nodes, median solve time in ms, Newton iterations, the
 * tip value, median processor time in ms. Usage: fin_kinsol [nodes [repeats]] */
#include <kinsol/kinsol.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunmatrix/sunmatrix_band.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct {
    long n; /* nodes; unknowns T_2 .. T_n */
    double dx2, m2, rad;
} Fin;

static double Rounded(double v) /* the 10 significant digits of the engine's equation text */
{
    char text[64];
    snprintf(text, sizeof text, "%.10g", v);
    return strtod(text, NULL);
}

static double RightHandSide(const Fin* f, double t)
{
    return f->m2 * (t - 300) + f->rad * (t * t * t * t - 8.1e9);
}

static int Residual(N_Vector u, N_Vector r, void* data)
{
    const Fin* f = data;
    const double* t = N_VGetArrayPointer(u);
    double* out = N_VGetArrayPointer(r);
    const long m = f->n - 1;
    for (long i = 0; i < m; ++i) {
        const double left = i == 0 ? 400.0 : t[i - 1];
        const double conduction = i + 1 < m ? (left - 2 * t[i] + t[i + 1]) / f->dx2 : 2 * (left - t[i]) / f->dx2;
        out[i] = conduction - RightHandSide(f, t[i]);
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
    Fin f;
    f.n = argc > 1 ? atol(argv[1]) : 9998;
    const int repeats = argc > 2 ? atoi(argv[2]) : 7;
    const double dx = 0.1 / (f.n - 1);
    f.dx2 = Rounded(dx * dx);
    f.m2 = Rounded(4 * 25.0 / (200 * 0.005));
    f.rad = Rounded(4 * 0.8 * 5.67e-8 / (200 * 0.005));
    const long m = f.n - 1;

    SUNContext ctx;
    if (SUNContext_Create(NULL, &ctx) != 0)
        return 1;
    double* times = malloc(sizeof(double) * (size_t)repeats);
    double* cpu = malloc(sizeof(double) * (size_t)repeats);
    long iterations = 0;
    double tip = 0;
    for (int k = 0; k < repeats; ++k) {
        const double start = Now();
        const double cpuStart = CpuNow();
        N_Vector u = N_VNew_Serial(m, ctx);
        N_Vector uscale = N_VNew_Serial(m, ctx);
        N_Vector fscale = N_VNew_Serial(m, ctx);
        for (long i = 0; i < m; ++i) {
            NV_Ith_S(u, i) = 350;
            NV_Ith_S(uscale, i) = 1;
            NV_Ith_S(fscale, i) = 1 / RightHandSide(&f, 350);
        }
        void* mem = KINCreate(ctx);
        SUNMatrix J = SUNBandMatrix(m, 1, 1, ctx);
        SUNLinearSolver LS = SUNLinSol_Band(u, J, ctx);
        if (!mem || KINInit(mem, Residual, u) != KIN_SUCCESS || KINSetUserData(mem, &f) != KIN_SUCCESS ||
            KINSetLinearSolver(mem, LS, J) != KIN_SUCCESS || KINSetMaxSetupCalls(mem, 1) != KIN_SUCCESS ||
            KINSetFuncNormTol(mem, 1e-6) != KIN_SUCCESS || KINSetScaledStepTol(mem, 1e-9) != KIN_SUCCESS)
            return 1;
        const int flag = KINSol(mem, u, KIN_NONE, uscale, fscale);
        if (flag < 0) {
            fprintf(stderr, "KINSol failed: %d\n", flag);
            return 1;
        }
        KINGetNumNonlinSolvIters(mem, &iterations);
        tip = NV_Ith_S(u, m - 1);
        KINFree(&mem);
        SUNLinSolFree(LS);
        SUNMatDestroy(J);
        N_VDestroy(u);
        N_VDestroy(uscale);
        N_VDestroy(fscale);
        times[k] = Now() - start;
        cpu[k] = CpuNow() - cpuStart;
    }
    qsort(times, (size_t)repeats, sizeof(double), Compare);
    qsort(cpu, (size_t)repeats, sizeof(double), Compare);
    printf("kinsol fin %ld %.3f %ld %.10g %.3f\n", f.n, times[repeats / 2], iterations, tip, cpu[repeats / 2]);
    free(times);
    free(cpu);
    SUNContext_Free(&ctx);
    return 0;
}
