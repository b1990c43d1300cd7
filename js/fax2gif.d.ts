/** One GIF of a page: the file name the program gives it, and its bytes. */
export interface Gif {
  name: string;
  gif: Uint8Array;
}

/** A page of the fax, counted from 1, at full size and shrunk to 125/1000. */
export interface Page {
  page: number;
  full: Gif;
  small: Gif;
}

export interface ConvertOptions {
  /** The OUTPUT pattern the names follow, as the program's second argument; "fax.gif" by default. */
  pattern?: string;
}

export interface Converter {
  /** The library's version, "MAJOR.MINOR.PATCH". */
  readonly version: string;
  /**
   * Converts the TIFF file's bytes. A failure throws an Error whose name is the
   * failure's class (such as "EReadError") and whose message is the report's message;
   * the converter stays usable.
   */
  convert(tiff: Uint8Array | ArrayBuffer | ArrayBufferView, options?: ConvertOptions): Page[];
  /** The name of page `page` of a file of `pageCount` pages under `pattern`. */
  fileName(pattern: string, pageCount: number, page: number, small?: boolean): string;
  /** Frees the converter. */
  close(): void;
}

export interface ConverterOptions {
  /** The bytes of fax2gif.wasm, when the caller has loaded them. */
  wasmBinary?: ArrayBuffer | Uint8Array;
  /** The URL of fax2gif.wasm, given its name and the URL of the folder of this script. */
  locateFile?: (name: string, base: string) => string | URL;
}

export function createConverter(options?: ConverterOptions): Promise<Converter>;
