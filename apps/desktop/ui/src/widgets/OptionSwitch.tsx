import type { ReactNode } from 'react';

import { OptionHead } from './OptionHead';
import { SegmentedSwitch, type SwitchOption } from './SegmentedSwitch';

export interface OptionSwitchProps<T extends string> {
  label: string;
  options: ReadonlyArray<SwitchOption<T>>;
  value: string;
  onChange: (value: T) => void;
  /** The value the head shows; the switch's own value when not given. */
  shown?: string;
  title?: string;
  /** What follows the switch inside the block. */
  children?: ReactNode;
}

/** An option block: its head with the current value, then a segmented switch. */
export function OptionSwitch<T extends string>({
  label,
  options,
  value,
  onChange,
  shown = value,
  title,
  children,
}: OptionSwitchProps<T>) {
  return (
    <div className="m-opt">
      <OptionHead label={label} value={shown} title={title} />
      <SegmentedSwitch label={label} options={options} value={value} onChange={onChange} />
      {children}
    </div>
  );
}
