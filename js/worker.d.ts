import type { Page } from './fax2gif.mjs';

/** A request to the Worker. */
export interface WorkerRequest {
  id: unknown;
  tiff: Uint8Array | ArrayBuffer;
  pattern?: string;
}

/** The Worker's answer: the pages, or the failure's class and message. */
export type WorkerResponse =
  | { id: unknown; pages: Page[]; error?: undefined }
  | { id: unknown; pages?: undefined; error: { name: string; message: string } };
