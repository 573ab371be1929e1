#!/usr/bin/env python3
"""Writes a large, deterministic catalog for the benchmarks: N lines of about 250 bytes each, in the menu's
positional layout, Windows-1252 with CR LF line ends.

Usage: bench/generate_catalog.py LINES OUTPUT [--seed S]

The same LINES and seed always give the same bytes. About one line in twenty holds the word "Juego" in its title
or description (the word compare.sh searches for); a few lines in a thousand are blank or damaged, as on a real
disc, so the loader's odd paths are part of what is measured.
"""

import argparse
import random
import sys

NOUNS = ["Editor", "Agenda", "Visor", "Compresor", "Gestor", "Reproductor", "Navegador", "Calculadora", "Diccionario",
         "Monitor", "Traductor", "Catálogo", "Buscador", "Conversor", "Organizador", "Álbum", "Diseñador", "Cuaderno"]
OBJECTS = ["de textos", "de imágenes", "de archivos", "de correo", "de fotos", "de música", "de vídeo", "de discos",
           "de recetas", "de cuentas", "de fuentes", "de iconos", "de tareas", "de contraseñas", "de mapas"]
NAMES = ["Meseta", "Lince", "Gaviota", "Albatros", "Ñandú", "Tejo", "Ardilla", "Pórtico", "Duero", "Alcalá",
         "Mosaico", "Gramola", "Ventanal", "Pasarela", "Tertulia", "Pitágoras", "Brújula", "Cigüeña"]
SUBTITLES = ["Incluye manual", "Versión de demostración", "Con código fuente", "Para principiantes",
             "Edición profesional", "Nueva versión", "Fácil de usar", "Sin límite de tiempo", "*", "*", "*"]
SENTENCES = ["Programa sencillo y rápido para el uso diario.", "Incluye ayuda en castellano y ejemplos.",
             "Funciona en red y en equipos portátiles.", "Admite arrastrar y soltar desde el explorador.",
             "Con asistente de instalación y desinstalación.", "Ideal para la oficina y el hogar.",
             "¿Busca algo más? Pruebe las opciones avanzadas.", "¡Muy recomendado por nuestros lectores!",
             "Guarda la configuración de cada usuario.", "Imprime informes y etiquetas."]
LICENCES = ["Shareware", "Freeware", "Demo", "Libre"]
AUTHORS = ["Soft Meseta", "Ludo Ibérica", "Estudio Pórtico", "Datos del Sur", "Red Atlántica", "Aula Abierta",
           "Escudo Informático", "Fonoteca Duero", "Pizarra Soft", "Marta Ruiz", "Pedro Gálvez"]
FOLDERS = ["\\UTIL\\DOS", "\\UTIL\\WIN", "\\UTIL\\WIN95", "\\UTIL\\WIN98", "\\UTIL\\WINNT", "\\JUEGOS\\DOS",
           "\\JUEGOS\\WIN95", "\\GRAFICOS\\WIN95", "\\INTERNET\\WIN95", "\\PROGRAM\\WIN32", "\\DOCS", "\\LINUX",
           "\\WINCE", "\\UTIL\\OS2", "\\EDUCA\\WIN95"]
CODES = ["0", "1", "2", "3", "4", "4", "4", "5", "5", "5", "6", "7", "8", "45", "45", "46", "", "01"]
TOPICS = ["3D STUDIO, 3DS, ACAD, AUTOCAD", "AJEDREZ", "ANSI, RIP", "APLICACIONES", "ARCHIVADOR, COMPRESOR", "C/C++",
          "COMUNICACIÓN", "DELPHI, BUILDER", "DOCUMENTOS, FAQ, GUTENBERG", "EDICION, WORD", "EDUCATIVOS, EDUCACION",
          "ENTRETENIMIENTO, JUEGO, ARCADE", "GRAFICOS", "HINT, WALK, CHEAT, TRAINER", "IMÁGENES, IMAGEN, GIF, JPG",
          "INTERNET, INTRANET", "MISCELANEA, VARIOS", "MULTIMEDIA, MPC", "PROGRAMACION, LIBRERÍA",
          "PROTECTOR, SALVAPANTALLA", "SEGURIDAD, BACKUP", "TIPOS DE LETRA, FONT, TRUETYPE, ATM", "UTILIDADES",
          "VISUAL BASIC, VBASIC", "XBASE, CLIPPER, DBASE, FOX"]


def make_line(rng, number):
    roll = rng.random()
    if roll < 0.002:
        return ""
    if roll < 0.004:
        # A damaged line: cut somewhere in the middle.
        whole = make_line(rng, number)
        return whole[: rng.randrange(len(whole) + 1)]
    game = rng.random() < 0.05
    noun = "Juego" if game and rng.random() < 0.5 else rng.choice(NOUNS)
    title = f"{noun} {rng.choice(OBJECTS)} {rng.choice(NAMES)}"
    version = "*" if rng.random() < 0.15 else f"{rng.randrange(1, 10)}.{rng.randrange(0, 100)}"
    sentences = rng.sample(SENTENCES, 2)
    if game and not title.startswith("Juego"):
        sentences[0] = "Juego de habilidad para toda la familia."
    description = " ".join(sentences)
    stem = "".join(ch for ch in noun.upper() if "A" <= ch <= "Z")[:5] + f"{number % 1000:03d}"
    zipped = rng.randrange(20_000, 4_000_000)
    unzipped = int(zipped * rng.uniform(1.2, 2.8))
    topic = rng.randrange(len(TOPICS))
    fields = [
        f'{number};"{stem}.ZIP"',
        f'"{title}"',
        f'"{version}"',
        f'"{rng.choice(SUBTITLES)}"',
        f'"{rng.randrange(1, 29):02d}/{rng.randrange(1, 13):02d}/1998"',
        f'"{rng.choice(CODES)}"',
        f'"{description}"',
        f'"{rng.choice(LICENCES)}"',
        "1",
        f'"{rng.choice(FOLDERS)}"',
        f'"{rng.choice(AUTHORS)}"',
        str(rng.randrange(1, 40)),
        str(unzipped),
        str(zipped),
        f'"[{topic}] {TOPICS[topic]}"',
    ]
    return ";".join(fields)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("lines", type=int)
    parser.add_argument("output")
    parser.add_argument("--seed", type=int, default=1998)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    with open(args.output, "wb") as out:
        chunk = []
        for number in range(1, args.lines + 1):
            chunk.append(make_line(rng, number))
            if len(chunk) == 10_000:
                out.write(("\r\n".join(chunk) + "\r\n").encode("cp1252"))
                chunk = []
        if chunk:
            out.write(("\r\n".join(chunk) + "\r\n").encode("cp1252"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
