<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>ContentsPanel</name>
    <message>
        <source>Contenido de %1 (%2)</source>
        <translation>Contents of %1 (%2)</translation>
    </message>
    <message>
        <source>1 entrada</source>
        <translation>1 entry</translation>
    </message>
    <message>
        <source>%1 entradas</source>
        <translation>%1 entries</translation>
    </message>
    <message>
        <source>  … y %1 entradas más</source>
        <translation>  … and %1 more entries</translation>
    </message>
    <message>
        <source>  (no se instala: %1)</source>
        <translation>  (not installed: %1)</translation>
    </message>
    <message>
        <source>No hay FILE_ID.DIZ, LEEME.TXT, LEAME.TXT ni README.TXT en el archivo.</source>
        <translation>The archive has no FILE_ID.DIZ, LEEME.TXT, LEAME.TXT or README.TXT.</translation>
    </message>
    <message>
        <source>[Texto cortado: se muestran los primeros %1 bytes de %2.]</source>
        <translation>[Text cut short: the first %1 bytes of %2 are shown.]</translation>
    </message>
    <message>
        <source>No se puede leer %1: %2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>Leyendo %1…</source>
        <translation>Reading %1…</translation>
    </message>
</context>
<context>
    <name>CoreError</name>
    <message>
        <source>el fichero zip no contiene ninguna imagen de disco (%1)</source>
        <translation>the zip file holds no disc image (%1)</translation>
    </message>
    <message>
        <source>no contiene ninguna imagen de disco (%1)</source>
        <translation>it holds no disc image (%1)</translation>
    </message>
    <message>
        <source>no contiene ninguna imagen de disco</source>
        <translation>it holds no disc image</translation>
    </message>
    <message>
        <source>no es una imagen de disco (no tiene un sistema de ficheros ISO 9660)</source>
        <translation>not a disc image (no ISO 9660 file system found)</translation>
    </message>
    <message>
        <source>no hay ficheros.txt en la raíz ni en una carpeta de primer nivel, ni archivos ni ficheros descritos</source>
        <translation>no ficheros.txt in the root or a first-level folder, and no archive or described file</translation>
    </message>
    <message>
        <source>no hay ficheros.txt en la carpeta ni en una carpeta de primer nivel</source>
        <translation>no ficheros.txt in the folder or a first-level folder</translation>
    </message>
    <message>
        <source>%1 está cifrado</source>
        <translation>%1 is encrypted</translation>
    </message>
    <message>
        <source>solo contiene pistas de audio</source>
        <translation>it holds audio tracks only</translation>
    </message>
    <message>
        <source>%1 está dañado o incompleto</source>
        <translation>%1 is damaged or cut short</translation>
    </message>
    <message>
        <source>no es una hoja CUE (%1)</source>
        <translation>not a cue sheet (%1)</translation>
    </message>
    <message>
        <source>no es un fichero de control de CloneCD (%1)</source>
        <translation>not a CloneCD control file (%1)</translation>
    </message>
    <message>
        <source>no es un descriptor de Alcohol (%1)</source>
        <translation>not an Alcohol descriptor (%1)</translation>
    </message>
    <message>
        <source>no enumera ninguna pista (TRACK)</source>
        <translation>it lists no TRACK</translation>
    </message>
    <message>
        <source>no tiene la marca de sincronía de los sectores en bruto</source>
        <translation>no raw sector sync pattern</translation>
    </message>
    <message>
        <source>%1 no es un fichero</source>
        <translation>%1 is not a file</translation>
    </message>
    <message>
        <source>%1 está guardado de una forma que el menú no puede leer (comprimido o en trozos)</source>
        <translation>%1 is stored in a form the menu cannot read (compressed, or in several pieces)</translation>
    </message>
    <message>
        <source>no es un fichero zip</source>
        <translation>it is not a zip file</translation>
    </message>
    <message>
        <source>tiene entradas pero no el final de su directorio central (¿está cortado?)</source>
        <translation>it has entries but no end of central directory (cut short?)</translation>
    </message>
    <message>
        <source>su directorio central está dañado</source>
        <translation>its central directory is damaged</translation>
    </message>
    <message>
        <source>la cabecera de %1 está dañada</source>
        <translation>the header of %1 is damaged</translation>
    </message>
    <message>
        <source>%1 pasa del final del fichero (¿está cortado?)</source>
        <translation>%1 reaches past the end of the file (cut short?)</translation>
    </message>
    <message>
        <source>no es un fichero normal</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>mide más de 4 GiB</source>
        <translation>larger than 4 GiB</translation>
    </message>
    <message>
        <source>mide más de %1 bytes (%2)</source>
        <translation>it is larger than %1 bytes (%2)</translation>
    </message>
    <message>
        <source>no hay memoria suficiente para leerlo</source>
        <translation>not enough memory to read it</translation>
    </message>
    <message>
        <source>no hay memoria suficiente</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>el fichero termina antes de tiempo (mide %1 bytes)</source>
        <translation>the file ends early (it is %1 bytes long)</translation>
    </message>
    <message>
        <source>el fichero termina antes de tiempo</source>
        <translation>the file ends early</translation>
    </message>
    <message>
        <source>no se pueden leer su tamaño y su fecha</source>
        <translation>cannot read its size and time</translation>
    </message>
    <message>
        <source>en %1: %2</source>
        <translation>in %1: %2</translation>
    </message>
    <message>
        <source>no hay nada en %1</source>
        <translation>nothing at %1</translation>
    </message>
    <message>
        <source>%1 no es una carpeta</source>
        <translation>%1 is not a folder</translation>
    </message>
    <message>
        <source>demasiados enlaces simbólicos</source>
        <translation>too many symbolic links</translation>
    </message>
    <message>
        <source>sube por encima de la raíz del disco</source>
        <translation>it climbs above the disc&apos;s root</translation>
    </message>
    <message>
        <source>una ruta absoluta lleva al equipo, no al disco</source>
        <translation>a rooted path leads to the host, not the disc</translation>
    </message>
    <message>
        <source>una letra de unidad lleva al equipo, no al disco</source>
        <translation>a drive letter leads to the host, not the disc</translation>
    </message>
    <message>
        <source>no se puede copiar fuera de la imagen</source>
        <translation>it cannot be copied out of the image</translation>
    </message>
    <message>
        <source>el fichero es una base de datos de otro programa, no una estantería</source>
        <translation>the file is another program&apos;s database, not a shelf</translation>
    </message>
    <message>
        <source>el disco tiene demasiados títulos</source>
        <translation>the disc holds too many titles</translation>
    </message>
    <message>
        <source>la estantería tiene demasiados discos</source>
        <translation>the shelf holds too many discs</translation>
    </message>
    <message>
        <source>no se puede leer</source>
        <translation>cannot read</translation>
    </message>
    <message>
        <source>no se puede abrir</source>
        <translation>cannot open</translation>
    </message>
    <message>
        <source>no se encuentra</source>
        <translation>cannot find</translation>
    </message>
    <message>
        <source>no se puede escribir</source>
        <translation>cannot write</translation>
    </message>
    <message>
        <source>no se puede iniciar</source>
        <translation>cannot start</translation>
    </message>
    <message>
        <source>no se puede ejecutar</source>
        <translation>cannot run</translation>
    </message>
    <message>
        <source>no se puede leer el fichero zip</source>
        <translation>cannot read the zip file</translation>
    </message>
    <message>
        <source>no se puede leer el archivo</source>
        <translation>cannot read the archive</translation>
    </message>
    <message>
        <source>no se puede leer la imagen comprimida</source>
        <translation>cannot read the zipped image</translation>
    </message>
    <message>
        <source>no se puede leer el árbol de ficheros de</source>
        <translation>cannot read the file tree of</translation>
    </message>
    <message>
        <source>no se puede leer la hoja CUE</source>
        <translation>cannot read the cue sheet</translation>
    </message>
    <message>
        <source>no se puede abrir la imagen CHD</source>
        <translation>cannot open the CHD image</translation>
    </message>
    <message>
        <source>no se puede desempaquetar la imagen en</source>
        <translation>cannot unpack the image into</translation>
    </message>
    <message>
        <source>no se puede abrir la estantería</source>
        <translation>cannot open the shelf</translation>
    </message>
    <message>
        <source>no se puede añadir</source>
        <translation>cannot add</translation>
    </message>
    <message>
        <source>no está en el disco</source>
        <translation>not on the disc</translation>
    </message>
</context>
<context>
    <name>FrmInit</name>
    <message>
        <source>Menú CD QOB Shareware</source>
        <translation>QOB Shareware CD Menu</translation>
    </message>
    <message>
        <source>Se procede a instalar:</source>
        <translation>Now installing:</translation>
    </message>
    <message>
        <source>Haga clic o pulse una tecla para instalar <byte value="xd"/>%1<byte value="xd"/>en %2</source>
        <translation>Click or press a key to install <byte value="xd"/>%1<byte value="xd"/>in %2</translation>
    </message>
    <message>
        <source>Proceso terminado.<byte value="xd"/>Haga clic o pulse una tecla para volver al menú.</source>
        <translation>Done.<byte value="xd"/>Click or press a key to go back to the menu.</translation>
    </message>
    <message>
        <source>Bienvenida</source>
        <translation>Welcome</translation>
    </message>
    <message>
        <source>Mensaje</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Créditos</source>
        <translation>Credits</translation>
    </message>
</context>
<context>
    <name>MenuSession</name>
    <message>
        <source>Ya hay un disco abierto.</source>
        <translation>A disc is already open.</translation>
    </message>
</context>
<context>
    <name>MessageLine</name>
    <message>
        <source>Mensajes</source>
        <translation>Messages</translation>
    </message>
</context>
<context>
    <name>OverlayPanels</name>
    <message>
        <source>Se produjo un error de lectura al acceder al fichero de datos.</source>
        <translation>A read error occurred while opening the data file.</translation>
    </message>
</context>
<context>
    <name>QobMain</name>
    <message>
        <source>Menú CD QOB Shareware</source>
        <translation>QOB Shareware CD Menu</translation>
    </message>
    <message>
        <source>Haga doble clic para salir.</source>
        <translation>Double-click to leave.</translation>
    </message>
    <message>
        <source>Utilice una carpeta existente o acepte<byte value="xd"/>la carpeta propuesta.</source>
        <translation>Use an existing folder or accept<byte value="xd"/>the proposed folder.</translation>
    </message>
    <message>
        <source>Seleccione un título por favor.<byte value="xd"/>Haga clic sobre el mismo.</source>
        <translation>Please select a title.<byte value="xd"/>Click on it.</translation>
    </message>
    <message>
        <source>Se interrumpió la instalación de %1.</source>
        <translation>The installation of %1 was stopped.</translation>
    </message>
    <message>
        <source>Programas de %1:</source>
        <translation>Programs in %1:</translation>
    </message>
    <message>
        <source>No se pudo iniciar el programa unzip32.</source>
        <translation>The unzip32 program could not be started.</translation>
    </message>
    <message>
        <source>El archivo no está en el disco</source>
        <translation>The archive is not on the disc</translation>
    </message>
    <message>
        <source>no es un fichero normal</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>ocupa más de 4 GiB</source>
        <translation>it is larger than 4 GiB</translation>
    </message>
    <message>
        <source>no hay memoria suficiente para leerlo</source>
        <translation>there is not enough memory to read it</translation>
    </message>
    <message>
        <source>Escriba la cadena de texto a buscar</source>
        <translation>Type the text to search for</translation>
    </message>
    <message>
        <source>Introduzca la carpeta de destino (después de seleccionar el fichero)</source>
        <translation>Enter the destination folder (after selecting the file)</translation>
    </message>
    <message>
        <source>Pulse una vez para empezar el proceso de instalación en la carpeta de destino</source>
        <translation>Click once to start installing into the destination folder</translation>
    </message>
    <message>
        <source>Pulse dos veces para abandonar el programa</source>
        <translation>Double-click to leave the program</translation>
    </message>
    <message>
        <source>Pulse para ver ayuda adicional</source>
        <translation>Click for more help</translation>
    </message>
    <message>
        <source>Ningún título contiene «%1».<byte value="xd"/>Intro otra vez: %2 sin acentos.</source>
        <translation>No title contains “%1”.<byte value="xd"/>Enter again: %2 without accents.</translation>
    </message>
    <message>
        <source>1 título</source>
        <translation>1 title</translation>
    </message>
    <message>
        <source>%1 títulos</source>
        <translation>%1 titles</translation>
    </message>
    <message>
        <source>Se han ignorado los acentos<byte value="xd"/>al buscar «%1».</source>
        <translation>Accents were ignored<byte value="xd"/>when searching for “%1”.</translation>
    </message>
    <message>
        <source>Pulse F4 para ejecutarlo.</source>
        <translation>Press F4 to run it.</translation>
    </message>
    <message>
        <source>No se puede ejecutar el título:</source>
        <translation>The title cannot be run:</translation>
    </message>
    <message>
        <source>Sistema</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Kb abierto / en zip</source>
        <translation>KB zipped / unzipped</translation>
    </message>
    <message>
        <source>Categorías</source>
        <translation>Categories</translation>
    </message>
    <message>
        <source>No se puede leer el fichero ficheros.txt de la carpeta
%1
%2</source>
        <translation>Cannot read the file ficheros.txt of the folder
%1
%2</translation>
    </message>
    <message>
        <source>instalación de %1 interrumpida al salir</source>
        <translation>installation of %1 stopped on leaving</translation>
    </message>
    <message>
        <source>carpeta de origen</source>
        <translation>source folder</translation>
    </message>
    <message>
        <source>fichero</source>
        <translation>file</translation>
    </message>
    <message>
        <source>Texto a buscar</source>
        <translation>Text to search for</translation>
    </message>
    <message>
        <source>Buscar</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Busca el texto en los títulos de los sistemas elegidos</source>
        <translation>Searches for the text in the titles of the chosen systems</translation>
    </message>
    <message>
        <source>Títulos</source>
        <translation>Titles</translation>
    </message>
    <message>
        <source>El título elegido se describe a su derecha</source>
        <translation>The chosen title is described to its right</translation>
    </message>
    <message>
        <source>Temas</source>
        <translation>Topics</translation>
    </message>
    <message>
        <source>Intro busca los títulos del tema elegido</source>
        <translation>Enter searches for the titles of the chosen topic</translation>
    </message>
    <message>
        <source>Descripción del título</source>
        <translation>Title description</translation>
    </message>
    <message>
        <source>Sistema del título</source>
        <translation>The title&apos;s system</translation>
    </message>
    <message>
        <source>Fichero del título</source>
        <translation>The title&apos;s file</translation>
    </message>
    <message>
        <source>Kb en zip</source>
        <translation>KB in the archive</translation>
    </message>
    <message>
        <source>Kb abierto</source>
        <translation>KB unpacked</translation>
    </message>
    <message>
        <source>Carpeta de origen en el disco</source>
        <translation>Source folder on the disc</translation>
    </message>
    <message>
        <source>Títulos encontrados</source>
        <translation>Titles found</translation>
    </message>
    <message>
        <source>Carpeta de destino</source>
        <translation>Destination folder</translation>
    </message>
    <message>
        <source>Instalar</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>Salir</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>La categoría elegida pasa al texto a buscar</source>
        <translation>The chosen category goes into the search text</translation>
    </message>
    <message>
        <source>Ayuda</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Esc o un doble clic la cierra</source>
        <translation>Esc or a double click closes it</translation>
    </message>
    <message>
        <source>Contenido del archivo del título</source>
        <translation>Contents of the title&apos;s archive</translation>
    </message>
    <message>
        <source>Esc o un doble clic lo cierra</source>
        <translation>Esc or a double click closes it</translation>
    </message>
    <message>
        <source>Programas del título</source>
        <translation>The title&apos;s programs</translation>
    </message>
    <message>
        <source>Intro ejecuta el programa elegido; Esc cierra la lista</source>
        <translation>Enter runs the chosen program; Esc closes the list</translation>
    </message>
</context>
<context>
    <name>StartWindow</name>
    <message>
        <source>Abrir disco</source>
        <translation>Open disc</translation>
    </message>
    <message>
        <source>Imágenes de disco (%1)</source>
        <translation>Disc images (%1)</translation>
    </message>
    <message>
        <source>Todos los archivos (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>qobmenu: sus discos</source>
        <translation>qobmenu: your discs</translation>
    </message>
    <message>
        <source>Escriba para buscar en todos sus discos.</source>
        <translation>Type to search all your discs.</translation>
    </message>
    <message>
        <source>&amp;Buscar en todos los discos:</source>
        <translation>&amp;Search all discs:</translation>
    </message>
    <message>
        <source>Buscar en todos los discos</source>
        <translation>Search all discs</translation>
    </message>
    <message>
        <source>título, descripción…</source>
        <translation>title, description…</translation>
    </message>
    <message>
        <source>Títulos encontrados</source>
        <translation>Titles found</translation>
    </message>
    <message>
        <source>Título</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Versión</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Sistema</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Disco</source>
        <translation>Disc</translation>
    </message>
    <message>
        <source>&amp;Discos:</source>
        <translation>&amp;Discs:</translation>
    </message>
    <message>
        <source>Discos</source>
        <translation>Discs</translation>
    </message>
    <message>
        <source>Títulos</source>
        <translation>Titles</translation>
    </message>
    <message>
        <source>Estado</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Abiertos &amp;recientemente:</source>
        <translation>&amp;Recently opened:</translation>
    </message>
    <message>
        <source>Discos abiertos recientemente</source>
        <translation>Recently opened discs</translation>
    </message>
    <message>
        <source>&amp;Abrir disco…</source>
        <translation>&amp;Open disc…</translation>
    </message>
    <message>
        <source>Añadir a la &amp;estantería…</source>
        <translation>Add to the sh&amp;elf…</translation>
    </message>
    <message>
        <source>Añadir a la estantería</source>
        <translation>Add to the shelf</translation>
    </message>
    <message>
        <source>No se puede abrir la estantería %1: %2</source>
        <translation>Cannot open the shelf %1: %2</translation>
    </message>
    <message>
        <source>Escriba al menos tres letras para buscar.</source>
        <translation>Type at least three letters to search.</translation>
    </message>
    <message>
        <source>No se puede buscar en la estantería: %1</source>
        <translation>Cannot search the shelf: %1</translation>
    </message>
    <message>
        <source>Ningún título de la estantería contiene «%1».</source>
        <translation>No title on the shelf contains “%1”.</translation>
    </message>
    <message>
        <source>Más de %1 títulos encontrados; se muestran los %1 primeros.</source>
        <translation>More than %1 titles found; the first %1 are shown.</translation>
    </message>
    <message>
        <source>Un título encontrado.</source>
        <translation>One title found.</translation>
    </message>
    <message>
        <source>%1 títulos encontrados.</source>
        <translation>%1 titles found.</translation>
    </message>
    <message>
        <source>en la unidad</source>
        <translation>in the drive</translation>
    </message>
    <message>
        <source>No se puede leer la estantería: %1</source>
        <translation>Cannot read the shelf: %1</translation>
    </message>
    <message>
        <source>disponible</source>
        <translation>available</translation>
    </message>
    <message>
        <source>no está</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>cambiado</source>
        <translation>changed</translation>
    </message>
    <message>
        <source>No se puede abrir el disco %1: %2</source>
        <translation>Cannot open the disc %1: %2</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Añadiendo discos a la estantería…</source>
        <translation>Adding discs to the shelf…</translation>
    </message>
    <message>
        <source>Detener</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Leyendo %1…</source>
        <translation>Reading %1…</translation>
    </message>
    <message>
        <source>Leyendo %1 (%2 de %3)…</source>
        <translation>Reading %1 (%2 of %3)…</translation>
    </message>
    <message>
        <source>No se ha encontrado ningún disco.</source>
        <translation>No disc was found.</translation>
    </message>
    <message>
        <source>No se pudo leer: %1</source>
        <translation>Could not read: %1</translation>
    </message>
    <message>
        <source>La estantería está vacía: añada sus discos con «Añadir a la estantería…» o arrastrándolos a esta ventana.</source>
        <translation>The shelf is empty: add your discs with “Add to the shelf…” or by dragging them onto this window.</translation>
    </message>
    <message>
        <source>Vaciar la búsqueda</source>
        <translation>Clear the search</translation>
    </message>
    <message>
        <source>&amp;Quitar de la estantería…</source>
        <translation>&amp;Remove from the shelf…</translation>
    </message>
    <message>
        <source>&amp;Volver a leer</source>
        <translation>Read a&amp;gain</translation>
    </message>
    <message>
        <source>&amp;Cambiar de sitio…</source>
        <translation>Re&amp;locate…</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>no se puede abrir</source>
        <translation>cannot be opened</translation>
    </message>
    <message>
        <source>Quitar de la estantería</source>
        <translation>Remove from the shelf</translation>
    </message>
    <message>
        <source>¿Quitar %1 de la estantería?
Sus títulos dejarán de aparecer en las búsquedas; el disco no se toca.</source>
        <translation>Remove %1 from the shelf?
Its titles will no longer be found; the disc itself is left as it is.</translation>
    </message>
    <message>
        <source>&amp;Quitar</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>No se puede quitar %1 de la estantería: %2</source>
        <translation>Cannot remove %1 from the shelf: %2</translation>
    </message>
    <message>
        <source>%1 ya no está en la estantería.</source>
        <translation>%1 is no longer on the shelf.</translation>
    </message>
    <message>
        <source>No se puede leer %1: %2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>%1 no ha cambiado desde que se leyó.</source>
        <translation>%1 has not changed since it was read.</translation>
    </message>
    <message>
        <source>%1 se ha vuelto a leer.</source>
        <translation>%1 has been read again.</translation>
    </message>
    <message>
        <source>Dónde está ahora %1</source>
        <translation>Where %1 is now</translation>
    </message>
    <message>
        <source>El disco de %1 está ahora en %2.</source>
        <translation>The disc at %1 is now at %2.</translation>
    </message>
    <message>
        <source>Discos añadidos: %1.</source>
        <translation>Discs added: %1.</translation>
    </message>
    <message>
        <source>Discos que habían cambiado, leídos de nuevo: %1.</source>
        <translation>Discs that had changed, read again: %1.</translation>
    </message>
    <message>
        <source>Discos que ya estaban en la estantería, sin cambios: %1.</source>
        <translation>Discs already on the shelf, unchanged: %1.</translation>
    </message>
    <message>
        <source>Discos sin leer por haberse detenido: %1.</source>
        <translation>Discs not read because adding was stopped: %1.</translation>
    </message>
</context>
<context>
    <name>archive</name>
    <message>
        <source>nombre no válido</source>
        <translation>invalid name</translation>
    </message>
    <message>
        <source>ruta absoluta</source>
        <translation>absolute path</translation>
    </message>
    <message>
        <source>ruta con letra de unidad</source>
        <translation>path with a drive letter</translation>
    </message>
    <message>
        <source>sale de la carpeta de destino</source>
        <translation>leaves the destination folder</translation>
    </message>
    <message>
        <source>nombre vacío</source>
        <translation>empty name</translation>
    </message>
    <message>
        <source>no se pudo ejecutar %1: %2</source>
        <translation>could not run %1: %2</translation>
    </message>
    <message>
        <source>cancelado</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>no se pudo ejecutar %1</source>
        <translation>could not run %1</translation>
    </message>
    <message>
        <source>no se pudo crear una copia temporal del archivo</source>
        <translation>could not create a temporary copy of the archive</translation>
    </message>
    <message>
        <source>el archivo es demasiado grande para el extractor unzip</source>
        <translation>the archive is too large for the unzip extractor</translation>
    </message>
    <message>
        <source>no se pudo escribir una copia temporal del archivo</source>
        <translation>could not write a temporary copy of the archive</translation>
    </message>
    <message>
        <source>no se puede leer</source>
        <translation>cannot read</translation>
    </message>
    <message>
        <source>no se puede mostrar</source>
        <translation>cannot show</translation>
    </message>
    <message>
        <source>es una carpeta</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>no es un texto (parece un programa o datos)</source>
        <translation>it is not text (it looks like a program or data)</translation>
    </message>
    <message>
        <source>el archivo está dañado</source>
        <translation>the archive is damaged</translation>
    </message>
    <message>
        <source>el archivo está dañado (la entrada no coincide con su índice)</source>
        <translation>the archive is damaged (the entry does not match its directory)</translation>
    </message>
    <message>
        <source>no se encontró en el archivo</source>
        <translation>not found in the archive</translation>
    </message>
    <message>
        <source>no existe esa entrada</source>
        <translation>no such entry</translation>
    </message>
    <message>
        <source>está cifrado</source>
        <translation>it is encrypted</translation>
    </message>
    <message>
        <source>comparte sus datos con otra entrada</source>
        <translation>it shares its data with another entry</translation>
    </message>
    <message>
        <source>sus datos se solapan con los de otra entrada</source>
        <translation>its data overlaps another entry&apos;s</translation>
    </message>
    <message>
        <source>tipo de entrada no admitido</source>
        <translation>unsupported entry type</translation>
    </message>
    <message>
        <source>enlace que apunta fuera de la carpeta de destino</source>
        <translation>link that points outside the destination folder</translation>
    </message>
    <message>
        <source>enlace demasiado largo</source>
        <translation>link too long</translation>
    </message>
    <message>
        <source>datos dañados (CRC incorrecto)</source>
        <translation>damaged data (bad CRC)</translation>
    </message>
    <message>
        <source>datos dañados (más largos de lo que declara)</source>
        <translation>damaged data (longer than declared)</translation>
    </message>
    <message>
        <source>datos dañados (más cortos de lo que declara)</source>
        <translation>damaged data (shorter than declared)</translation>
    </message>
    <message>
        <source>datos ilegibles (bloques fuera de orden)</source>
        <translation>unreadable data (blocks out of order)</translation>
    </message>
    <message>
        <source>datos ilegibles (el archivo termina antes)</source>
        <translation>unreadable data (the archive ends early)</translation>
    </message>
    <message>
        <source>usa compresión antigua (shrink o implode) y no se encontró el programa unzip</source>
        <translation>it uses old compression (shrink or implode) and the unzip program was not found</translation>
    </message>
    <message>
        <source>el extractor unzip no pudo extraerlo</source>
        <translation>the unzip extractor could not extract it</translation>
    </message>
    <message>
        <source>el extractor unzip no pudo comprobarlo</source>
        <translation>the unzip extractor could not test it</translation>
    </message>
    <message>
        <source>no se pudo crear una carpeta temporal</source>
        <translation>could not create a temporary folder</translation>
    </message>
    <message>
        <source>leer el archivo</source>
        <translation>read the archive</translation>
    </message>
    <message>
        <source>crear una carpeta temporal</source>
        <translation>create a temporary folder</translation>
    </message>
    <message>
        <source>extraer con unzip</source>
        <translation>extract with unzip</translation>
    </message>
    <message>
        <source>datos dañados</source>
        <translation>damaged data</translation>
    </message>
    <message>
        <source>método o función del archivo no admitidos</source>
        <translation>unsupported archive method or feature</translation>
    </message>
    <message>
        <source>método de compresión %1 no admitido</source>
        <translation>unsupported compression method %1</translation>
    </message>
    <message>
        <source>datos ilegibles (%1)</source>
        <translation>unreadable data (%1)</translation>
    </message>
    <message>
        <source>la estructura de carpetas contiene un bucle</source>
        <translation>the folder structure contains a loop</translation>
    </message>
    <message>
        <source>datos ilegibles</source>
        <translation>unreadable data</translation>
    </message>
    <message>
        <source>no existe</source>
        <translation>does not exist</translation>
    </message>
    <message>
        <source>permiso denegado</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>el disco es de solo lectura</source>
        <translation>the disk is read-only</translation>
    </message>
    <message>
        <source>no queda espacio en el disco</source>
        <translation>no space left on the disk</translation>
    </message>
    <message>
        <source>una parte de la ruta no es una carpeta</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>existe una carpeta con ese nombre</source>
        <translation>a folder of that name exists</translation>
    </message>
    <message>
        <source>la ruta pasa por un enlace simbólico</source>
        <translation>the path goes through a symbolic link</translation>
    </message>
    <message>
        <source>nombre demasiado largo</source>
        <translation>name too long</translation>
    </message>
    <message>
        <source>error de entrada/salida del disco</source>
        <translation>disk input/output error</translation>
    </message>
    <message>
        <source>argumento no válido</source>
        <translation>invalid argument</translation>
    </message>
    <message>
        <source>ya existe</source>
        <translation>already exists</translation>
    </message>
    <message>
        <source>no hay memoria suficiente</source>
        <translation>not enough memory</translation>
    </message>
    <message>
        <source>demasiados ficheros abiertos</source>
        <translation>too many open files</translation>
    </message>
    <message>
        <source>el fichero es demasiado grande</source>
        <translation>the file is too large</translation>
    </message>
    <message>
        <source>está en uso</source>
        <translation>it is in use</translation>
    </message>
    <message>
        <source>error del sistema (%1)</source>
        <translation>system error (%1)</translation>
    </message>
    <message>
        <source>no se pudo leer: %1</source>
        <translation>could not read: %1</translation>
    </message>
    <message>
        <source>el archivo está incompleto (cortado antes de su índice)</source>
        <translation>the archive is incomplete (cut short before its directory)</translation>
    </message>
    <message>
        <source>no se pudo leer</source>
        <translation>could not read</translation>
    </message>
    <message>
        <source>es un archivo %1 y no se encontró el programa %2</source>
        <translation>it is an %1 archive and the program %2 was not found</translation>
    </message>
    <message>
        <source>el extractor %1 no pudo extraerlo</source>
        <translation>the extractor %1 could not extract it</translation>
    </message>
    <message>
        <source>no es un archivo %1</source>
        <translation>it is not a %1 archive</translation>
    </message>
    <message>
        <source>extraer con %1</source>
        <translation>extract with %1</translation>
    </message>
    <message>
        <source>no se pudo esperar al extractor %1</source>
        <translation>could not wait for the extractor %1</translation>
    </message>
    <message>
        <source>el extractor %1 terminó con la señal %2</source>
        <translation>the extractor %1 ended with signal %2</translation>
    </message>
</context>
<context>
    <name>install</name>
    <message>
        <source>ya existe un fichero oculto con ese nombre y no se reemplaza</source>
        <translation>a hidden file of that name exists and is not replaced</translation>
    </message>
    <message>
        <source>escribir</source>
        <translation>write</translation>
    </message>
    <message>
        <source>leer el archivo</source>
        <translation>read the archive</translation>
    </message>
    <message>
        <source>crear la carpeta de destino</source>
        <translation>create the destination folder</translation>
    </message>
    <message>
        <source>abrir la carpeta de destino</source>
        <translation>open the destination folder</translation>
    </message>
    <message>
        <source>escribir en la carpeta de destino</source>
        <translation>write into the destination folder</translation>
    </message>
    <message>
        <source>abrir el archivo</source>
        <translation>open the archive</translation>
    </message>
    <message>
        <source>el archivo no existe</source>
        <translation>the archive does not exist</translation>
    </message>
    <message>
        <source>no se pudo abrir: %1</source>
        <translation>could not open: %1</translation>
    </message>
    <message>
        <source>es una carpeta, no un archivo</source>
        <translation>it is a folder, not an archive</translation>
    </message>
    <message>
        <source>no es un fichero normal</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>Instalando %1… %2 %</source>
        <translation>Installing %1… %2 %</translation>
    </message>
    <message>
        <source>No se pudo instalar %1: %2</source>
        <translation>Could not install %1: %2</translation>
    </message>
    <message>
        <source>Instalación de %1 interrumpida</source>
        <translation>Installation of %1 stopped</translation>
    </message>
    <message>
        <source>No se pudo instalar %1: %2: %3</source>
        <translation>Could not install %1: %2: %3</translation>
    </message>
    <message>
        <source>Instalado en %1: %2 fichero</source>
        <translation>Installed in %1: %2 file</translation>
    </message>
    <message>
        <source>Instalado en %1: %2 ficheros</source>
        <translation>Installed in %1: %2 files</translation>
    </message>
    <message>
        <source>%1 (no instalado: %2)</source>
        <translation>%1 (not installed: %2)</translation>
    </message>
    <message>
        <source>%1 (%2 no instalados: %3 y %4 más)</source>
        <translation>%1 (%2 not installed: %3 and %4 more)</translation>
    </message>
    <message>
        <source>el archivo no está en el disco</source>
        <translation>the archive is not on the disc</translation>
    </message>
    <message>
        <source>no se pudo leer: %1</source>
        <translation>could not read: %1</translation>
    </message>
    <message>
        <source>no se puede leer</source>
        <translation>cannot read</translation>
    </message>
    <message>
        <source>No se pudo instalar</source>
        <translation>Could not install</translation>
    </message>
    <message>
        <source>no se ha indicado la carpeta de destino</source>
        <translation>no destination folder was given</translation>
    </message>
    <message>
        <source>la carpeta de destino no puede ser la carpeta personal</source>
        <translation>the destination folder cannot be the home folder</translation>
    </message>
    <message>
        <source>la carpeta de destino no puede contener la carpeta personal</source>
        <translation>the destination folder cannot hold the home folder</translation>
    </message>
    <message>
        <source>la carpeta de destino no puede ser la raíz del disco</source>
        <translation>the destination folder cannot be the root of the disk</translation>
    </message>
    <message>
        <source>la carpeta de destino no puede estar dentro del disco</source>
        <translation>the destination folder cannot be inside the disc</translation>
    </message>
    <message>
        <source>la carpeta de destino no puede estar en una carpeta oculta de la carpeta personal</source>
        <translation>the destination folder cannot be in a hidden folder of the home folder</translation>
    </message>
</context>
<context>
    <name>qobcat</name>
    <message>
        <source>una señal</source>
        <translation>a signal</translation>
    </message>
    <message>
        <source>No se puede ejecutar el título: %1</source>
        <translation>The title cannot be run: %1</translation>
    </message>
</context>
<context>
    <name>qobmenu</name>
    <message>
        <source>No se puede abrir el disco
%1
%2</source>
        <translation>Cannot open the disc
%1
%2</translation>
    </message>
    <message>
        <source>no hay memoria suficiente</source>
        <translation>not enough memory</translation>
    </message>
</context>
<context>
    <name>runner</name>
    <message>
        <source>Los programas para %1 no se pueden ejecutar aquí.</source>
        <translation>Programs for %1 cannot be run here.</translation>
    </message>
    <message>
        <source>No existe la carpeta de destino: instale el título antes de ejecutarlo.</source>
        <translation>The destination folder does not exist: install the title before running it.</translation>
    </message>
    <message>
        <source>No hay ningún programa (.EXE, .COM o .BAT) en la carpeta del título.</source>
        <translation>There is no program (.EXE, .COM or .BAT) in the title&apos;s folder.</translation>
    </message>
    <message>
        <source>Elija el programa con las flechas y pulse Intro.</source>
        <translation>Choose the program with the arrow keys and press Enter.</translation>
    </message>
    <message>
        <source>Ese programa no está en la carpeta del título.</source>
        <translation>That program is not in the title&apos;s folder.</translation>
    </message>
    <message>
        <source>Instale el paquete dosbox para ejecutar programas de DOS.</source>
        <translation>Install the dosbox package to run DOS programs.</translation>
    </message>
    <message>
        <source>Instale el paquete wine para ejecutar programas de Windows.</source>
        <translation>Install the wine package to run Windows programs.</translation>
    </message>
    <message>
        <source>DOSBox no puede abrir esta carpeta: use una más corta, sin comillas ni %.</source>
        <translation>DOSBox cannot open this folder: use a shorter one, without quotes or %.</translation>
    </message>
    <message>
        <source>Ejecutando %1 en %2.</source>
        <translation>Running %1 in %2.</translation>
    </message>
    <message>
        <source>No se pudo iniciar %1.</source>
        <translation>Could not start %1.</translation>
    </message>
</context>
<context>
    <name>selection</name>
    <message>
        <source>Selección de sistema operativo MS-DOS sí/no</source>
        <translation>Operating system MS-DOS on/off</translation>
    </message>
    <message>
        <source>Selección de sistema operativo OS/2 sí/no</source>
        <translation>Operating system OS/2 on/off</translation>
    </message>
    <message>
        <source>Selección de sistema operativo Windows 3.x sí/no</source>
        <translation>Operating system Windows 3.x on/off</translation>
    </message>
    <message>
        <source>Selección de sistema operativo Windows 95 sí/no</source>
        <translation>Operating system Windows 95 on/off</translation>
    </message>
    <message>
        <source>Selección de sistema operativo Windows 98 sí/no</source>
        <translation>Operating system Windows 98 on/off</translation>
    </message>
    <message>
        <source>Selección de sistema operativo Windows NT sí/no</source>
        <translation>Operating system Windows NT on/off</translation>
    </message>
    <message>
        <source>Selección de sistema operativo Windows CE sí/no</source>
        <translation>Operating system Windows CE on/off</translation>
    </message>
    <message>
        <source>Selección de sistema operativo Linux sí/no</source>
        <translation>Operating system Linux on/off</translation>
    </message>
    <message>
        <source>se encontraron %1 registros</source>
        <translation>records found:%1</translation>
    </message>
</context>
</TS>
