#!/usr/bin/env python3
"""Regenerates the bundled sample disc: sample-disc/MENU/ficheros.txt and one small ZIP archive per title.

The catalog is written in Windows-1252 with CR LF line ends, in the positional layout the menu reads:

  N;"FILE";"Title";"Version";"Subtitle";"date";"code";"Description";"licence";cd;"\\Folder";"author";files;unzipped;zipped;"[n] TOPIC"

Every title's archive lies at sample-disc + Folder + "\\" + FileName, with upper-case names as a disc has them.
Regeneration is reproducible: the archives' files get fixed timestamps and are zipped with `zip -X` in UTC.

Usage: scripts/make-sample-disc.py [DISC_DIR]   (default: sample-disc beside this script's folder)
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# Category keywords of the menu's category list; the number in "[n] " is the entry's place in that list.
TOPIC_NUMBERS = {
    "3D STUDIO, 3DS, ACAD, AUTOCAD": 0,
    "AJEDREZ": 1,
    "ANSI, RIP": 2,
    "APLICACIONES": 3,
    "ARCHIVADOR, COMPRESOR": 4,
    "C/C++": 5,
    "COMUNICACIÓN": 6,
    "DELPHI, BUILDER": 7,
    "DOCUMENTOS, FAQ, GUTENBERG": 8,
    "EDICION, WORD": 9,
    "EDUCATIVOS, EDUCACION": 10,
    "ENTRETENIMIENTO, JUEGO, ARCADE": 11,
    "GRAFICOS": 12,
    "HINT, WALK, CHEAT, TRAINER": 13,
    "IMÁGENES, IMAGEN, GIF, JPG, JPEG, TIF, TIFF, PCX, BITMAP, PSD": 14,
    "INTERNET, INTRANET": 15,
    "MISCELANEA, VARIOS": 16,
    "MULTIMEDIA, MPC": 17,
    "PROGRAMACION, LIBRERÍA": 18,
    "PROTECTOR, SALVAPANTALLA": 19,
    "SEGURIDAD, BACKUP": 20,
    "TIPOS DE LETRA, FONT, TRUETYPE, ATM": 21,
    "UTILIDADES": 22,
    "VISUAL BASIC, VBASIC": 23,
    "XBASE, CLIPPER, DBASE, FOX": 24,
    # Keywords that only the longer category list of the search box offers.
    "ANTIVIRUS, VIRUS": 30,
    "INTRO, DEMO, SCENE, PARTY, PARTIES": 35,
    "MIDI": 37,
    "MUESTRAS DE SONIDO, SAMPLE": 40,
    "TEXTURAS": 46,
}


def topic(keyword, extra=""):
    """Field 15: "[n] " then the category text; a few titles add words after the keyword."""
    return f"[{TOPIC_NUMBERS[keyword]}] {keyword}{extra}"


# (file, folder, title, version, subtitle, system code, description, licence, author, topic)
# "*" is the catalog's "none" for version and subtitle. The sizes are made up per title (see sizes()).
TITLES = [
    # 0: General (listed with DOS)
    ("MANUALPC.ZIP", r"\DOCS", "Manual básico del PC", "*", "Guía para principiantes",
     "0", "Todo lo que necesita saber para empezar: el teclado, los discos, las carpetas y la impresora, "
     "explicado sin tecnicismos y con ejemplos.", "Freeware", "Grupo Aula Abierta",
     topic("DOCUMENTOS, FAQ, GUTENBERG")),
    ("CLASICOS.ZIP", r"\DOCS\LIBROS", "Biblioteca de clásicos", "*", "*",
     "0", "Cuarenta obras de la literatura en castellano, en texto llano, listas para leer o imprimir.",
     "Dominio público", "Voluntarios del Proyecto Letras", topic("DOCUMENTOS, FAQ, GUTENBERG")),
    ("FUENTES.ZIP", r"\FUENTES", "Colección de tipos de letra", "1998", "120 fuentes para Windows",
     "0", "Tipos de letra decorativos, caligráficos y de máquina de escribir para sus cartas y carteles.",
     "Freeware", "Tipografía Alcalá", topic("TIPOS DE LETRA, FONT, TRUETYPE, ATM")),
    ("TEXTURAS.ZIP", r"\GRAFICOS\TEXTURAS", "Texturas de mármol y madera", "*", "*",
     "0", "Doscientas texturas sin costuras para fondos de páginas web y presentaciones.",
     "Freeware", "Estudio Pórtico", topic("TEXTURAS")),
    ("SONIDOS.ZIP", r"\SONIDOS", "Sonidos de la naturaleza", "2", "Lluvia, viento, mar y pájaros",
     "0", "Muestras de sonido en formato WAV para sus presentaciones, juegos o como avisos del sistema.",
     "Freeware", "Fonoteca Duero", topic("MUESTRAS DE SONIDO, SAMPLE")),
    # 1: DOS
    ("COMPRIMA.ZIP", r"\UTIL\DOS", "Comprima", "3.05", "Compresor de archivos para MS-DOS",
     "1", "Comprime y descomprime archivos con una sola orden; admite volúmenes en varios disquetes.",
     "Shareware", "Soft Meseta", topic("ARCHIVADOR, COMPRESOR")),
    ("NAVEGA.ZIP", r"\UTIL\DOS", "Navegante de discos", "1.2", "Gestor de archivos a dos paneles",
     "1", "Copie, mueva y borre archivos con el teclado o el ratón; incluye visor de textos.",
     "Shareware", "Pedro Gálvez", topic("UTILIDADES")),
    ("AJEDREZ.ZIP", r"\JUEGOS\DOS", "Ajedrez Toledo", "2.0", "Con doce niveles de juego",
     "1", "Juegue contra el ordenador o contra un amigo. Analiza partidas y propone jugadas.",
     "Shareware", "Ludo Ibérica", topic("AJEDREZ")),
    ("MARCIANO.ZIP", r"\JUEGOS\DOS", "Marcianos al ataque", "1.0", "*",
     "1", "Defienda la Tierra de oleadas de naves enemigas en este arcade de los de siempre.",
     "Shareware", "Ludo Ibérica", topic("ENTRETENIMIENTO, JUEGO, ARCADE")),
    ("PAREJAS.ZIP", r"\JUEGOS\DOS", "¿Dónde está la pareja?", "1.1", "Juego de memoria",
     "1", "Descubra las parejas de cartas en el menor número de intentos. ¡Ideal para los pequeños!",
     "Freeware", "Marta Ruiz", topic("ENTRETENIMIENTO, JUEGO, ARCADE")),
    ("ANSIDRAW.ZIP", r"\GRAFICOS\DOS", "Pintor ANSI", "0.9", "Dibujos ANSI y RIP para su BBS",
     "1", "Editor de pantallas de texto en color con animación para las BBS.",
     "Shareware", "Sysop Norte", topic("ANSI, RIP")),
    ("TERMINAL.ZIP", r"\COMUNICA\DOS", "Terminal Pasarela", "4.1", "Emulación ANSI y VT100, Zmodem",
     "1", "Programa de comunicaciones por módem con agenda de teléfonos y guiones de conexión.",
     "Shareware", "Sysop Norte", topic("COMUNICACIÓN")),
    ("CLIPLIB.ZIP", r"\PROGRAM\DOS", "Rutinas para Clipper", "5.2", "Librería de funciones",
     "1", "Más de 150 funciones para ventanas, menús e impresión en sus aplicaciones de bases de datos.",
     "Shareware", "Datos del Sur", topic("XBASE, CLIPPER, DBASE, FOX")),
    ("TUTORC.ZIP", r"\PROGRAM\DOS", "Curso de C paso a paso", "*", "*",
     "1", "Veinte lecciones con ejercicios resueltos, desde el primer programa hasta los punteros.",
     "Freeware", "Aula Abierta", topic("C/C++")),
    ("MATES.ZIP", r"\EDUCA\DOS", "Matemáticas para niños", "1.5", "De 6 a 10 años",
     "1", "Sumas, restas y tablas de multiplicar con juegos y premios.",
     "Shareware", "Pizarra Soft", topic("EDUCATIVOS, EDUCACION")),
    ("TRUCOS.ZIP", r"\JUEGOS\TRUCOS", "Trucos y guías de juegos", "*", "Más de 300 juegos",
     "1", "Claves, guías paso a paso y trucos para terminar sus juegos favoritos.",
     "Freeware", "Club del Joystick", topic("HINT, WALK, CHEAT, TRAINER")),
    ("VACUNA.ZIP", r"\UTIL\DOS", "Vacuna Total", "3.7", "Detecta 9000 virus",
     "1", "Antivirus residente con actualizaciones mensuales; revisa discos, memoria y archivos comprimidos.",
     "Shareware", "Escudo Informático", topic("ANTIVIRUS, VIRUS")),
    # 01: DOS or General
    ("DEMOS.ZIP", r"\DEMOS", "Demos de la escena", "1998", "Lo mejor de las fiestas del año",
     "01", "Una selección de demos e intros con gráficos y música de los grupos de la escena.",
     "Freeware", "Varios autores", topic("INTRO, DEMO, SCENE, PARTY, PARTIES")),
    # 2: OS/2
    ("TEJO.ZIP", r"\UTIL\OS2", "Editor Tejo para OS/2", "1.3", "Editor de textos con pestañas",
     "2", "Editor para programadores con resaltado de sintaxis y macros.",
     "Shareware", "Jorge Peña", topic("EDICION, WORD")),
    ("PALOMA.ZIP", r"\COMUNICA\OS2", "Correo Paloma", "2.0", "Correo electrónico para OS/2",
     "2", "Lee y envía su correo por Internet; admite varias cuentas y carpetas.",
     "Shareware", "Jorge Peña", topic("INTERNET, INTRANET")),
    ("OS2UTIL.ZIP", r"\UTIL\OS2", "Herramientas del escritorio", "*", "*",
     "2", "Reloj, calendario y monitor de memoria para el escritorio de OS/2.",
     "Freeware", "Grupo de usuarios de OS/2", topic("UTILIDADES")),
    # 3: Windows 3.x
    ("EDITOR.ZIP", r"\UTIL\WIN", "Editor de textos", "2.1", "Incluye manual",
     "3", "Editor de textos con resaltado de sintaxis.",
     "Shareware", "Soft Meseta", topic("UTILIDADES")),
    ("SOLITAR.ZIP", r"\JUEGOS\WIN", "Solitarios de la abuela", "1.1", "*",
     "3", "Doce solitarios de cartas con baraja española y francesa.",
     "Shareware", "Ludo Ibérica", topic("ENTRETENIMIENTO, JUEGO, ARCADE")),
    ("ICONOS.ZIP", r"\GRAFICOS\WIN", "Taller de iconos", "2.4", "Crea y edita iconos y cursores",
     "3", "Dibuje iconos píxel a píxel o extráigalos de otros programas.",
     "Shareware", "Estudio Pórtico", topic("GRAFICOS")),
    ("VBCTRL.ZIP", r"\PROGRAM\WIN", "Controles para Visual Basic", "1.0", "Botones, rejillas y calendarios",
     "3", "Quince controles personalizados para dar a sus programas un aspecto profesional.",
     "Shareware", "Datos del Sur", topic("VISUAL BASIC, VBASIC")),
    ("RECETAS.ZIP", r"\VARIOS\WIN", "Recetario de cocina", "1.0", "Más de 500 recetas",
     "3", "Recetas de la cocina española organizadas por platos, con lista de la compra.",
     "Shareware", "Carmen Solís", topic("MISCELANEA, VARIOS")),
    ("PECES.ZIP", r"\UTIL\WIN", "Peces del Caribe", "1.0", "Salvapantallas",
     "3", "Un acuario tropical en su pantalla mientras descansa el ordenador.",
     "Freeware", "Estudio Pórtico", topic("PROTECTOR, SALVAPANTALLA")),
    # 4: Windows 95
    ("AGENDA.ZIP", r"\UTIL\WIN95", "Agenda Mañana", "3.2", "Citas, contactos y alarmas en una sola ventana",
     "4", "¿Olvida las citas? Agenda Mañana le avisa a tiempo de reuniones, cumpleaños y recibos, "
     "guarda sus contactos con teléfono y dirección e imprime el calendario del mes. "
     "Incluye copia de seguridad de los datos en disquete.",
     "Shareware", "Soft Meseta", topic("APLICACIONES")),
    ("LINCE.ZIP", r"\GRAFICOS\WIN95", "Visor de imágenes Lince", "2.0", "Miniaturas y pases de diapositivas",
     "4", "Vea, gire y convierta imágenes GIF, JPEG, BMP, PCX y TIFF.",
     "Shareware", "Estudio Pórtico",
     topic("IMÁGENES, IMAGEN, GIF, JPG, JPEG, TIF, TIFF, PCX, BITMAP, PSD")),
    ("SOLIDOS.ZIP", r"\GRAFICOS\WIN95", "Modelador de sólidos", "1.6", "Importa y exporta 3DS y DXF",
     "4", "Cree figuras en tres dimensiones y obtenga imágenes con luces y sombras.",
     "Shareware", "Estudio Pórtico", topic("3D STUDIO, 3DS, ACAD, AUTOCAD")),
    ("CARRERAS.ZIP", r"\JUEGOS\WIN95", "Carreras en la Meseta", "1.0", "Versión de demostración",
     "4", "Conduzca por carreteras de Castilla contra el reloj y contra ocho rivales.",
     "Demo", "Ludo Ibérica", topic("ENTRETENIMIENTO, JUEGO, ARCADE")),
    ("RESPALDO.ZIP", r"\UTIL\WIN95", "Copia Segura", "1.4", "Copias de seguridad programadas",
     "4", "Guarde sus documentos en disquetes, cinta o en otro disco cada día a la hora que elija.",
     "Shareware", "Escudo Informático", topic("SEGURIDAD, BACKUP")),
    ("GRAMOLA.ZIP", r"\MULTIMED\WIN95", "Reproductor Gramola", "2.2", "Audio, vídeo y CD de música",
     "4", "Reproduce archivos WAV, MID y AVI y sus discos compactos con listas de canciones.",
     "Shareware", "Fonoteca Duero", topic("MULTIMEDIA, MPC")),
    ("DELPHCMP.ZIP", r"\PROGRAM\WIN95", "Componentes para Delphi", "3.0", "Con código fuente",
     "4", "Componentes visuales de rejilla, árbol y gráfico para sus aplicaciones.",
     "Shareware", "Datos del Sur", topic("DELPHI, BUILDER")),
    ("VENTANAL.ZIP", r"\UTIL\WIN95", "Compresor Ventanal", "6.0", "Arrastrar y soltar",
     "4", "Cree y abra archivos comprimidos desde el explorador de Windows.",
     "Shareware", "Soft Meseta", topic("ARCHIVADOR, COMPRESOR")),
    ("INGLES.ZIP", r"\EDUCA\WIN95", "Curso de inglés interactivo", "1.0", "Nivel básico",
     "4", "Aprenda vocabulario y gramática con ejercicios, dictados y pronunciación grabada.",
     "Demo", "Pizarra Soft", topic("EDUCATIVOS, EDUCACION")),
    ("PENTAGRA.ZIP", r"\SONIDOS\WIN95", "Secuenciador Pentagrama", "1.7", "Dieciséis pistas MIDI",
     "4", "Componga, edite e imprima partituras y toque sus canciones con cualquier tarjeta de sonido.",
     "Shareware", "Fonoteca Duero", topic("MIDI")),
    ("FONDOS.ZIP", r"\GRAFICOS\WIN95", "Fondos de escritorio", "*", "*",
     "4", "Cincuenta fondos de paisajes de España para su escritorio.",
     "Freeware", "Estudio Pórtico", topic("GRAFICOS", ", FONDOS")),
    ("PITAGORA.ZIP", r"\UTIL\WIN95", "Calculadora ¡Pitágoras!", "2.0", "Científica y financiera",
     "4", "Calculadora con funciones trigonométricas, estadísticas, conversión de unidades y cinta de papel.",
     "Freeware", "Pedro Gálvez", topic("UTILIDADES")),
    # 5: Windows 98
    ("BARRAS.ZIP", r"\UTIL\WIN98", "Barra rápida", "1.0", "Lance sus programas con un clic",
     "5", "Una barra de botones siempre a mano para sus programas y carpetas favoritos.",
     "Freeware", "Pedro Gálvez", topic("UTILIDADES")),
    ("GAVIOTA.ZIP", r"\INTERNET\WIN98", "Explorador Gaviota", "4.0", "Navegue más rápido",
     "5", "Navegador de páginas web con pestañas, bloqueo de ventanas y descarga de archivos.",
     "Freeware", "Red Atlántica", topic("INTERNET, INTRANET")),
    ("LIMPIEZA.ZIP", r"\UTIL\WIN98", "Limpieza del registro", "1.3", "*",
     "5", "Busca y borra entradas huérfanas del registro y archivos temporales.",
     "Shareware", "Escudo Informático", topic("MISCELANEA, VARIOS")),
    ("CONTABLE.ZIP", r"\APLICA\WIN98", "Contabilidad doméstica", "2.5", "Cuentas de casa claras",
     "5", "Controle ingresos y gastos, presupuestos y recibos del banco con gráficos mensuales.",
     "Shareware", "Carmen Solís", topic("APLICACIONES")),
    ("MOSAICO.ZIP", r"\JUEGOS\WIN98", "Rompecabezas Mosaico", "1.2", "Con sus propias fotos",
     "5", "Convierta cualquier imagen en un rompecabezas de 12 a 400 piezas.",
     "Shareware", "Ludo Ibérica", topic("ENTRETENIMIENTO, JUEGO, ARCADE")),
    # 6: Windows NT
    ("SERVICIO.ZIP", r"\UTIL\WINNT", "Monitor de servicios", "1.0", "Para Windows NT 4.0",
     "6", "Vigila los servicios del sistema y le avisa cuando alguno se detiene.",
     "Freeware", "Red Atlántica", topic("UTILIDADES", " DEL SISTEMA")),
    ("PERMISOS.ZIP", r"\UTIL\WINNT", "Gestor de permisos", "2.1", "Usuarios, grupos y carpetas",
     "6", "Revise de un vistazo quién puede leer o cambiar cada carpeta del servidor.",
     "Shareware", "Escudo Informático", topic("SEGURIDAD, BACKUP")),
    ("ALBATROS.ZIP", r"\INTERNET\WINNT", "Servidor FTP Albatros", "1.5", "*",
     "6", "Servidor de archivos por FTP con cuentas de usuario y registro de conexiones.",
     "Shareware", "Red Atlántica", topic("INTERNET, INTRANET")),
    # 7: Windows CE
    ("CENOTAS.ZIP", r"\WINCE", "Bloc de notas de bolsillo", "1.0", "Para ordenadores de mano",
     "7", "Tome notas y sincronícelas con su PC de sobremesa.",
     "Freeware", "Marta Ruiz", topic("EDICION, WORD")),
    ("CEMINAS.ZIP", r"\WINCE", "Minas de bolsillo", "1.1", "*",
     "7", "El clásico juego de despejar el campo de minas, adaptado a la pantalla táctil.",
     "Freeware", "Marta Ruiz", topic("ENTRETENIMIENTO, JUEGO, ARCADE")),
    # 8: Linux
    ("NANDU.ZIP", r"\LINUX", "Editor Ñandú", "0.8", "Para la consola",
     "8", "Editor de textos ligero con atajos de teclado sencillos y resaltado de colores.",
     "Libre", "Comunidad Ñandú", topic("EDICION, WORD")),
    ("REDLNX.ZIP", r"\LINUX", "Herramientas de red", "*", "*",
     "8", "Utilidades para comprobar conexiones, rutas y nombres de dominio.",
     "Libre", "Red Atlántica", topic("INTERNET, INTRANET")),
    ("PASCALNX.ZIP", r"\LINUX", "Compilador Pascal libre", "0.99", "Con entorno de desarrollo",
     "8", "Compilador de Pascal compatible con los dialectos más usados, con librerías gráficas.",
     "Libre", "Comunidad Ñandú", topic("PROGRAMACION, LIBRERÍA")),
    # 45: Windows 95 and 98
    ("CORREO.ZIP", r"\INTERNET\WIN95", "Correo Mensajero", "5.1", "Filtros y varias cuentas",
     "45", "Gestor de correo electrónico con libreta de direcciones y corrector ortográfico.",
     "Shareware", "Red Atlántica", topic("INTERNET, INTRANET")),
    ("TERTULIA.ZIP", r"\INTERNET\WIN95", "Charla Tertulia", "2.3", "Cliente de IRC",
     "45", "Converse en los canales de IRC en castellano; admite colores y envío de archivos.",
     "Shareware", "Red Atlántica", topic("COMUNICACIÓN")),
    ("FOTOS.ZIP", r"\GRAFICOS\WIN95", "Álbum de fotos", "1.0", "Organice sus fotografías",
     "45", "Clasifique sus fotos digitales por fecha y tema y cree álbumes para imprimir.",
     "Shareware", "Estudio Pórtico", topic("GRAFICOS")),
    # 46: Windows 95 and NT
    ("ENTORNOC.ZIP", r"\PROGRAM\WIN32", "Entorno de C para Win32", "2.0", "Compilador, enlazador y depurador",
     "46", "Todo lo necesario para crear programas de 32 bits en C y C++.",
     "Freeware", "Aula Abierta", topic("C/C++")),
    ("ARDILLA.ZIP", r"\PROGRAM\WIN32", "Base de datos Ardilla", "1.4", "Compatible con archivos DBF",
     "46", "Gestor de bases de datos con formularios, informes y lenguaje de órdenes.",
     "Shareware", "Datos del Sur", topic("XBASE, CLIPPER, DBASE, FOX")),
    ("LIBWIN.ZIP", r"\PROGRAM\WIN32", "Librería de ventanas", "1.1", "*",
     "46", "Funciones para crear ventanas y diálogos sin esfuerzo desde C o Pascal.",
     "Shareware", "Aula Abierta", topic("PROGRAMACION, LIBRERÍA")),
    # empty code: every system
    ("CATALOGO.ZIP", r"\DOCS", "Catálogo del CD-ROM", "*", "Todos los programas de este disco",
     "", "Lista completa de los programas del disco con su descripción, en texto y en HTML.",
     "Freeware", "Redacción", topic("DOCUMENTOS, FAQ, GUTENBERG")),
    ("INDICE.ZIP", r"\DOCS", "Índice de la revista", "1998", "*",
     "", "Índice de todos los artículos publicados en la revista desde su primer número.",
     "Freeware", "Redacción", topic("DOCUMENTOS, FAQ, GUTENBERG")),
]

# A fixed moment for every file of every archive: 1 June 1998, 12:00 UTC.
FIXED_TIME = 896702400


def sizes(file_name):
    """Made-up but plausible sizes in bytes (unpacked, packed), the same on every run."""
    rng = random.Random(file_name)
    zipped = rng.randrange(60_000, 3_500_000)
    unzipped = int(zipped * rng.uniform(1.3, 2.6))
    return unzipped, zipped


def catalog_date(file_name):
    rng = random.Random("date:" + file_name)
    return f"{rng.randrange(1, 29):02d}/{rng.randrange(1, 13):02d}/{rng.choice((1997, 1998))}"


def archive_files(entry):
    """The few small files of a title's archive: name -> lines (CR LF; LEEME.TXT in code page 850, the rest in
    Windows-1252)."""
    file_name, folder, title, version, subtitle, code, description, licence, author, _ = entry
    base = file_name.rsplit(".", 1)[0]
    shown_version = "" if version == "*" else f" {version}"
    leeme = [
        f"{title}{shown_version}",
        "=" * len(f"{title}{shown_version}"),
        "",
    ]
    if subtitle != "*":
        leeme += [subtitle, ""]
    leeme += [
        description,
        "",
        f"Licencia: {licence}.",
        f"Autor: {author}.",
        "",
        "Instalación: descomprima este archivo en una carpeta de su disco duro",
        f"y lea {base}.DOC para empezar.",
        "",
        "Este archivo forma parte del disco de muestra del menú: el programa",
        "de verdad no está incluido, solo este texto de ejemplo.",
    ]
    licencia = [
        "CONDICIONES DE USO",
        "",
        f"{title} se distribuye como {licence.lower()}.",
        "Puede copiarlo y regalarlo a sus amigos siempre que no cobre por ello",
        "y que no cambie ninguno de sus archivos.",
        "",
        "El autor no se hace responsable de los daños que pueda causar su uso.",
    ]
    programa = [
        f"{base}.DOC - manual de {title}",
        "",
        "1. Arranque el programa desde el menú Inicio o con su icono.",
        "2. Pulse F1 en cualquier momento para ver la ayuda.",
        "3. ¿Dudas? Escriba al autor: encontrará su dirección en LEEME.TXT.",
    ]
    return {
        "LEEME.TXT": leeme,
        "LICENCIA.TXT": licencia,
        f"{base}.DOC": programa,
    }


def encode_lines(lines):
    return "".join(line + "\r\n" for line in lines).encode("cp1252")


def encode_leeme(lines):
    """LEEME.TXT as a DOS program's read-me was written: code page 850, the Spanish DOS code page, CR LF."""
    return "".join(line + "\r\n" for line in lines).encode("cp850")


def catalog_line(number, entry):
    file_name, folder, title, version, subtitle, code, description, licence, author, topic_text = entry
    unzipped, zipped = sizes(file_name)
    if file_name == "EDITOR.ZIP":
        unzipped, zipped = 1536000, 614400
    file_count = len(archive_files(entry))
    quoted = [file_name, title, version, subtitle, catalog_date(file_name), code, description, licence]
    # Each field must not hold the separator the reader looks for at its end.
    for text in quoted:
        assert '";"' not in text and '";' not in text and '"' not in text, text
    assert '";' not in folder and '";' not in author and "] " not in topic_text[topic_text.index("] ") + 2:]
    return (
        f'{number};"' + '";"'.join(quoted) + f'";1;"{folder}";"{author}";{file_count};{unzipped};{zipped};'
        f'"{topic_text}"'
    )


def check_entries():
    names = set()
    for entry in TITLES:
        file_name, folder = entry[0], entry[1]
        stem, _, ext = file_name.partition(".")
        assert file_name == file_name.upper() and len(stem) <= 8 and ext == "ZIP", file_name
        assert folder.startswith("\\") and not folder.endswith("\\") and folder == folder.upper(), folder
        assert file_name not in names, f"duplicate {file_name}"
        names.add(file_name)


def make_archive(target, files):
    with tempfile.TemporaryDirectory() as work:
        for name, lines in files.items():
            path = Path(work, name)
            path.write_bytes(encode_leeme(lines) if name == "LEEME.TXT" else encode_lines(lines))
            os.chmod(path, 0o644)
            os.utime(path, (FIXED_TIME, FIXED_TIME))
        target.parent.mkdir(parents=True, exist_ok=True)
        if target.exists():
            target.unlink()
        # zip stores local times: pin the zone so the archives are the same on every machine.
        env = dict(os.environ, TZ="UTC")
        subprocess.run(["zip", "-X", "-q", str(target.resolve()), *files.keys()], cwd=work, env=env, check=True)


def main():
    disc = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "sample-disc"
    if shutil.which("zip") is None:
        sys.exit("zip is needed (Debian package zip)")
    check_entries()
    # Archives of titles that are gone from the list must not stay behind.
    for old in disc.rglob("*.ZIP"):
        old.unlink()
    for folder in sorted((p for p in disc.rglob("*") if p.is_dir()), reverse=True):
        if folder.name != "MENU" and not any(folder.iterdir()):
            folder.rmdir()

    lines = [catalog_line(number, entry) for number, entry in enumerate(TITLES, start=1)]
    menu = disc / "MENU"
    menu.mkdir(parents=True, exist_ok=True)
    (menu / "ficheros.txt").write_bytes(encode_lines(lines))
    for entry in TITLES:
        relative = entry[1].lstrip("\\").split("\\")
        make_archive(disc.joinpath(*relative, entry[0]), archive_files(entry))
    print(f"{len(TITLES)} titles written to {menu / 'ficheros.txt'}")


if __name__ == "__main__":
    main()
