"""The two book folders the roads play on, and what their steps show of them:
the project's own sample library (sample_library.py writes it; the main job
and CI play on it) and the shared corpus (its roads run where it is there).
Each has its own road scripts, since the taps follow the books' pages."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


class Library:
    def __init__(self, **fields):
        self.__dict__.update(fields)

    def path(self, relative):
        return os.path.join(self.folder, relative)

    def main_file(self):
        return self.path(self.catalog[self.main][0])


def sample(folder):
    return Library(
        name='sample', folder=folder, scripts=HERE,
        # The store's catalog: id -> (file in the folder, price in currency
        # units); the road buys `main` first (searched for), then `second`
        # (the store home's first book).
        catalog={'lamplighter': ('epub/lamplighter.epub', 6), 'harbour-tales': ('epub/harbour-tales.epub', 3)},
        main='lamplighter', second='harbour-tales',
        main_title="The Lamplighter's Year", main_author='Wren Adler', second_title='Harbour Tales',
        search_hints=["The Lamplighter's Year"],
        side_loaded='epub/field-notes.epub',
        serial_title='The Clockwork Orchard', serial_chapter_2='Chapter 2. The Flat Blackbird',
        # The words the roads select, highlight and note in chapter 1.
        passage='Lamps were mine.', note='The first round of the year.',
        chapter_3='Chapter 3',
        # The reading road's shelf: every book of the folder, the main one first.
        reading_books=['epub/lamplighter.epub', 'epub/harbour-tales.epub', 'epub/field-notes.epub',
                       'txt/river-letters.txt'])


def corpus(folder):
    return Library(
        name='corpus', folder=folder, scripts=os.path.join(HERE, 'corpus'),
        catalog={'moby-dick': ('epub/moby-dick.epub', 6),
                 'childrens-literature': ('epub/childrens-literature.epub', 3)},
        main='moby-dick', second='childrens-literature',
        main_title='Moby-Dick', main_author='Herman Melville', second_title="Children's Literature",
        search_hints=['Moby-Dick'],
        side_loaded='epub/wasteland-otf-obf.epub',
        serial_title='Moby-Dick', serial_chapter_2='Chapter 2. The Carpet-Bag.',
        passage='Call me Ishmael.', note='A whaling voyage begins.',
        chapter_3='Chapter 3',
        reading_books=None)


def of(folder):
    """The library a book folder holds: the sample library's when its main
    book is there, else the corpus's."""
    s = sample(folder)
    return s if os.path.isfile(s.main_file()) else corpus(folder)


def missing(lib):
    """The files a road needs that the folder lacks."""
    needed = [f for f, _ in lib.catalog.values()] + [lib.side_loaded]
    return [n for n in needed if not os.path.isfile(lib.path(n))]
