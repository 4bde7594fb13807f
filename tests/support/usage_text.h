#pragma once

// The usage lines the desk prints after refusing an argument and at the top of its help, as the
// command-line tests expect them.
inline constexpr const char* usageLine =
    "Uso: taquilla [-C CARPETA] [--base CONEXION] [--help | --version | --taquillas]\n"
    "       taquilla [-C CARPETA] [--base CONEXION] [--nuevo-dia | --crear-base]\n"
    "       taquilla [-C CARPETA] [--base CONEXION] --corte [--csv] [AAAA-MM-DD]\n"
    "       taquilla [-C CARPETA] [--base CONEXION] [--impresora DESTINO]\n"
    "                [--pasajeros CAMION | --reimprimir ID]\n"
    "       taquilla [-C CARPETA] --base CONEXION (--importar | --exportar) CARPETA\n";
